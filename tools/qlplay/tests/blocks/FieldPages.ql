package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.text.TextField;

    // Every twentieth frame a new page of twelve text fields goes on the
    // stage in place of the last one, which script keeps (off the stage).
    // At frame 590 the first page, left long ago, comes back on top.
    public class Main extends Sprite {
        public var pages: Array = [];
        private var page: Sprite;
        private var frame: int = 0;

        public function Main() {
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            if (frame == 590) addChild(pages[0]);
            if (frame++ % 20 != 0) return;
            if (page) {
                removeChild(page);
                pages.push(page);
            }
            page = new Sprite();
            for (var i: int = 0; i < 12; i++) {
                var t: TextField = new TextField();
                t.width = 70;
                t.height = 30;
                t.text = "field " + i + " of " + frame;
                t.x = (i % 4) * 80;
                t.y = int(i / 4) * 40;
                page.addChild(t);
            }
            addChild(page);
        }
    }
}
