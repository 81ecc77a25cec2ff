package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    // Every twentieth frame a new page of twelve cached sprites goes on the
    // stage in place of the last one, which script keeps (off the stage).
    public class Main extends Sprite {
        public var pages: Array = [];
        private var page: Sprite;
        private var frame: int = 0;

        public function Main() {
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            if (frame++ % 20 != 0) return;
            if (page) {
                removeChild(page);
                pages.push(page);
            }
            page = new Sprite();
            for (var i: int = 0; i < 12; i++) {
                var s: Sprite = new Sprite();
                s.graphics.beginFill(0x204080 + i * 8);
                s.graphics.drawRect(0, 0, 60, 60);
                s.x = (i % 4) * 70;
                s.y = int(i / 4) * 70;
                s.cacheAsBitmap = true;
                page.addChild(s);
            }
            addChild(page);
        }
    }
}
