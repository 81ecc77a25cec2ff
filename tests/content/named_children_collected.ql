// A display object made by script keeps its name through full collections:
// the node's name is an interned name string, which only the node holds
// once the setter's argument is gone. With a collection on every
// allocation, the name read back and the lookup by name show the string
// survived (a lost one read as garbage and the lookup found nothing).
package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var box: Sprite = new Sprite();
        private var frame: int = 0;

        public function Main() {
            for (var i: int = 0; i < 3; i++) {
                var tile: Tile = new Tile();
                tile.name = "tile" + i;
                tile.marker = i * 10;
                box.addChild(tile);
            }
            var loose: Tile = new Tile();
            loose.name = "on the root " + frame;
            loose.marker = 99;
            addChild(loose);
            addEventListener(Event.ENTER_FRAME, tick);
        }

        private function tick(e: Event): void {
            frame++;
            var junk: Array = [];
            for (var i: int = 0; i < 50; i++) junk.push("junk " + i);
            var found: Array = [];
            for (var k: int = 0; k < 3; k++) {
                var t: Tile = box.getChildByName("tile" + k) as Tile;
                found.push(t ? t.name + "=" + t.marker : "missing");
            }
            var root: Tile = getChildByName("on the root 0") as Tile;
            trace(frame, found.join(" "), root ? root.marker : "missing");
        }
    }
}

import vantel.display.Sprite;

class Tile extends Sprite {
    public var marker: int = 0;
}
