// Moves: only a tile next to the empty slot (one cell across or down)
// slides, in 0.4 s, and counts; a diagonal tile, a tile two cells away and
// the empty slot itself start nothing, nor does a click during a slide.
// Tiles move on a click alone: no button is pressed for them. The last
// correct move plays the success sound, shows the whole picture, keeps the
// count and shuffles the board behind the picture; no tile moves then
// until a game starts.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var game: GameUnderTest;
        private var steps: Array;
        private var path: Array = [];
        private var sliding: TrackedTile;

        public function Main() {
            game = BoardFixture.makeGame();
            BoardFixture.solve(game);
            BoardFixture.swapWithEmpty(game, 5);
            game.startGry();
            show("level 1, game started");
            click(1, "diagonal");
            click(3, "diagonal");
            click(6, "the empty slot");
            click(2, "above the empty slot");
            click(4, "during the slide, next to the empty slot");
            steps = [backAgain, solving, afterSolved, levelTwo, levelTwoSlid];
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function backAgain(): void {
            click(2, "below the empty slot");
        }

        private function solving(): void {
            click(5, "the last move");
        }

        private function afterSolved(): void {
            show("solved: playing " + game.gra + ", picture shown " + game.caly.visible + ", empty slot " +
                 (BoardFixture.board(game).indexOf("_") >= 0 ? "on a cell" : "lost"));
            for (var k: int = 1; k <= 5; k++)
                click(k, null);
            trace("  any tile after the game: sliding " + game.trwaZmiana + ", counter " +
                  BoardFixture.counter(game));
            game.poziom = 2;
            game.ustawPoziom();
            show("level 2 laid out outside a game");
            BoardFixture.solve(game);
            game.startGry();
            show("level 2, game started");
            click(14, "two across");
            click(8, "two up");
            click(11, "diagonal");
            click(15, "left of the empty slot");
        }

        private function levelTwo(): void {
            click(11, "above the empty slot");
        }

        private function levelTwoSlid(): void {
            removeEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function click(k: int, what: String): void {
            var tile: TrackedTile = BoardFixture.tile(game, k);
            var counted: int = game.ilRuchow;
            BoardFixture.click(tile);
            if (game.trwaZmiana && !sliding)
                sliding = tile;
            if (what != null)
                trace("  tile " + k + ", " + what + ": sliding " + game.trwaZmiana + ", counted " +
                      (game.ilRuchow - counted) + ", counter " + BoardFixture.counter(game));
        }

        private function show(what: String): void {
            trace(what + ": " + BoardFixture.board(game) + ", counter " + BoardFixture.counter(game) +
                  ", sounds " + CountingSound.started());
        }

        private function onFrame(e: Event): void {
            if (sliding) {
                path.push(sliding.x + "," + sliding.y);
                if (game.trwaZmiana)
                    return;
                show("slid through " + path.join(" "));
                path = [];
                sliding = null;
            }
            if (steps.length)
                steps.shift()();
        }
    }
}
