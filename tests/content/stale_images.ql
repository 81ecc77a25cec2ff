// Nodes moved in the frame their drawing starts or stops going through a
// surface of their own leave nothing behind (the frames are checked): one
// given a filter, one given cacheAsBitmap, one given a z, and one whose
// cacheAsBitmap is turned off, each moved 150 pixels right on the second
// frame.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.filters.ColorMatrixFilter;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var boxes: Array = [];

        public function Main() {
            for (var i: int = 0; i < 4; i++) {
                var s: Sprite = new Sprite();
                s.graphics.beginFill(0x202020);
                s.graphics.drawRect(0, 0, 30, 30);
                s.x = 10;
                s.y = 10 + 50 * i;
                addChild(s);
                boxes.push(s);
            }
            boxes[3].cacheAsBitmap = true;
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            frame++;
            if (frame != 2) return;
            for each (var s: Sprite in boxes) s.x = 160;
            boxes[0].filters = [new ColorMatrixFilter([1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0])];
            boxes[1].cacheAsBitmap = true;
            boxes[2].z = 0;
            boxes[3].cacheAsBitmap = false;
            trace("frame " + frame + ": moved");
        }
    }
}
