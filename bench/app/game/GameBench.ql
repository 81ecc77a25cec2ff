// The benchmark's document class: the game's board on the stage as the
// game lays it out, over a background that fills the stage, a game started,
// and a tile next to the empty slot clicked whenever no slide runs, so that
// every frame but one in five slides a tile.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var game: GameUnderTest;
        private var moved: TrackedTile;

        public function Main() {
            var background: Sprite = new Sprite();
            background.graphics.beginFill(0x2f3640);
            background.graphics.drawRect(0, 0, 1024, 768);
            background.graphics.endFill();
            addChild(background);
            game = BoardFixture.makeGame();
            game.main_mc.getChildByName("gra1_mc").x = 52;
            game.main_mc.getChildByName("gra1_mc").y = 144;
            game.main_mc.getChildByName("caly_mc").x = 52;
            game.main_mc.getChildByName("caly_mc").y = 144;
            for each (var name: String in BoardFixture.buttons)
                game.main_mc.getChildByName(name).x = 772;
            addChild(game.main_mc);
            game.startGry();
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            if (game.trwaZmiana)
                return;
            for (var k: int = 1; k < game.kawalki.length; k++) {
                var tile: TrackedTile = BoardFixture.tile(game, k);
                if (tile == moved)
                    continue;
                BoardFixture.click(tile);
                if (game.trwaZmiana) {
                    moved = tile;
                    return;
                }
            }
        }
    }
}
