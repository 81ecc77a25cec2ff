package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    // 1,000 display objects: 40 rows of 24 tiles (10 by 10 pixels) in a
    // container per row, every tile and row listening to the mouse's and
    // the touch points' roll and over events, and to touch moves.
    public class Main extends Sprite {
        public static var heard: int = 0;

        public function Main() {
            for (var r: int = 0; r < 40; r++) {
                var row: Sprite = new Sprite();
                row.y = r * 12;
                listen(row);
                addChild(row);
                for (var c: int = 0; c < 24; c++) {
                    var tile: Sprite = new Sprite();
                    tile.graphics.beginFill(0x336699);
                    tile.graphics.drawRect(0, 0, 10, 10);
                    tile.x = c * 12;
                    listen(tile);
                    row.addChild(tile);
                }
            }
        }

        private static function listen(s: Sprite): void {
            for each (var type: String in ["rollOver", "rollOut", "mouseOver", "mouseOut", "touchRollOver",
                                           "touchRollOut", "touchOver", "touchOut", "touchMove"])
                s.addEventListener(type, count);
        }

        private static function count(e: Event): void {
            heard++;
        }
    }
}
