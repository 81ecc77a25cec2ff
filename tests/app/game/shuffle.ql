// The shuffle: level 1 makes 36 steps, level 2 256 (as many nested calls,
// within the stack guard); every step swaps the empty slot with a tile next
// to it (one cell across or down, never diagonal or two away) and never
// with the tile the step before moved, also across shuffles. The board
// laid out is a shuffle of the homes; --seed makes it the same every run.
// A shuffle outside a game leaves the counter as it was.
package {
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            var game: GameUnderTest = BoardFixture.makeGame();
            game.ilRuchow = 12;
            game.ustawIloscRuchow();
            shuffle(game, 1, game.popMc);
            var last: Object = shuffle(game, 1, game.popMc);
            game.poziom = 2;
            shuffle(game, 2, last);
            trace("counter " + BoardFixture.counter(game) + ", playing " + game.gra);
        }

        // Lays out the game's level again with the log on and checks what
        // was written: the layout on the homes, then groups of four writes
        // (the empty slot's x and y, then the tile's), each a legal step.
        private function shuffle(game: GameUnderTest, level: int, before: Object): Object {
            TrackedTile.log = [];
            game.ustawPoziom();
            var log: Array = TrackedTile.log;
            TrackedTile.log = null;
            var n: int = game.kawalki.length;
            var w: Number = game.pusty.width;
            var h: Number = game.pusty.height;
            var problems: Array = [];
            for (var k: int = 0; k < n; k++)
                if (log[2 * k].tile != game.kawalki[k] || log[2 * k].x != game.pozycje[k].x ||
                    log[2 * k + 1].y != game.pozycje[k].y)
                    problems.push("layout of tile " + (k + 1));
            var steps: int = 0;
            var emptyX: Number = game.pozycje[n - 1].x;
            var emptyY: Number = game.pozycje[n - 1].y;
            var previous: Object = before;
            for (var i: int = 2 * n; i + 3 < log.length; i += 4) {
                steps++;
                var moved: Object = log[i + 2].tile;
                if (log[i].tile != game.pusty || log[i + 1].tile != game.pusty || log[i + 3].tile != moved)
                    problems.push("step " + steps + " writes other tiles");
                // The tile goes where the empty slot was, the slot where
                // the tile was: one cell across or down.
                if (log[i + 2].x != emptyX || log[i + 3].y != emptyY)
                    problems.push("step " + steps + " puts the tile elsewhere");
                var dx: Number = Math.abs(log[i].x - emptyX);
                var dy: Number = Math.abs(log[i + 1].y - emptyY);
                if (!((dx == 0 && dy == h) || (dy == 0 && dx == w)))
                    problems.push("step " + steps + " moves " + dx + " across and " + dy + " down");
                if (moved == previous)
                    problems.push("step " + steps + " undoes the step before");
                previous = moved;
                emptyX = log[i].x;
                emptyY = log[i + 1].y;
            }
            if ((log.length - 2 * n) % 4 != 0)
                problems.push("a step of " + ((log.length - 2 * n) % 4) + " writes");
            if (game.pusty.x != emptyX || game.pusty.y != emptyY || previous != game.popMc)
                problems.push("the board is not where the steps left it");
            trace("level " + level + ": " + steps + " steps, " + (problems.length ? problems.join("; ") : "all legal") +
                  "; empty slot hidden " + !game.pusty.visible + ", board 1 shown " +
                  game.main_mc.getChildByName("gra1_mc").visible + ", board 2 shown " +
                  game.main_mc.getChildByName("gra2_mc").visible);
            trace("  " + BoardFixture.board(game));
            return previous;
        }
    }
}
