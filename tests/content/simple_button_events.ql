// Buttons under the pointer of the events file: a SimpleButton the
// timeline placed (simple_button_events.json, whose roll-over plays a
// sound) and one script made hear "mouseOver", "mouseDown", "mouseUp",
// "click" and "mouseOut" through their hit-test state and show their over
// and down states meanwhile (the frames are checked); a disabled button
// hears the pointer but shows no other state. A Sprite with a hitArea is
// hit through that area alone.
package {
    import vantel.display.DisplayObject;
    import vantel.display.Shape;
    import vantel.display.SimpleButton;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.MouseEvent;

    public class Main extends Sprite {
        public var placed: SimpleButton;
        private var made: SimpleButton;
        private var pad: Sprite;
        private var zone: Sprite;
        private var frame: int = 0;

        function square(colour: uint, size: Number): Shape {
            var s: Shape = new Shape();
            s.graphics.beginFill(colour);
            s.graphics.drawRect(0, 0, size, size);
            return s;
        }

        function box(id: String, x: Number, y: Number): Sprite {
            var s: Sprite = new Sprite();
            s.name = id;
            s.graphics.beginFill(0x333333);
            s.graphics.drawRect(0, 0, 40, 40);
            s.x = x;
            s.y = y;
            addChild(s);
            return s;
        }

        public function Main() {
            made = new SimpleButton(square(0x990000, 40), square(0x006600, 60), square(0x000099, 20),
                                    square(0, 40));
            made.name = "made";
            made.x = 120;
            made.y = 20;
            addChild(made);
            pad = box("pad", 220, 20);
            zone = box("zone", 220, 100);
            zone.mouseEnabled = false;
            pad.hitArea = zone;
            for each (var target: DisplayObject in [placed, made, pad, stage])
                for each (var type: String in ["mouseOver", "mouseOut", "mouseDown", "mouseUp", "click"])
                    target.addEventListener(type, report);
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        function shown(b: SimpleButton): String {
            return b.upState.stage ? "up" : b.overState.stage ? "over" : b.downState.stage ? "down" : "none";
        }

        private function onFrame(e: Event): void {
            frame++;
            if (frame == 12) {
                made.enabled = false;
                trace("frame " + frame + ": made disabled");
            }
            trace("frame " + frame + ": placed shows " + shown(placed) + ", made shows " + shown(made));
        }

        private function report(e: MouseEvent): void {
            if (e.currentTarget != e.target) return;
            var on: String = e.target == stage ? "the stage" : e.target.name;
            trace("frame " + frame + ": " + e.type + " on " + on + " at " + e.stageX + "," + e.stageY);
        }
    }
}
