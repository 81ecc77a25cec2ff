package {
    import vantel.display.Sprite;
    import vantel.events.TouchEvent;
    import vantel.events.TransformGestureEvent;
    import vantel.ui.Multitouch;
    import vantel.utils.ByteArray;

    // A 100 x 100 sprite at (0, 0) hearing every touch event it is the
    // target of: its type, point id, tool buttons and samples. A tap of
    // point 99 takes all the listeners away. Zooms are heard on the pad and
    // the stage (each as the target).
    public class Main extends Sprite {
        private var pad: Sprite;
        private static const TYPES: Array = ["touchBegin", "touchMove", "touchEnd", "touchTap"];

        public function Main() {
            Multitouch.inputMode = "gesture";
            trace("gesture asked: " + Multitouch.inputMode + ", gestures " + Multitouch.supportsGestureEvents);
            Multitouch.inputMode = "touchPoint";
            pad = new Sprite();
            pad.graphics.beginFill(0x808080);
            pad.graphics.drawRect(0, 0, 100, 100);
            addChild(pad);
            pad.name = "pad";
            for each (var type: String in TYPES) pad.addEventListener(type, heard);
            pad.addEventListener(TransformGestureEvent.GESTURE_ZOOM, zoomed);
            stage.addEventListener(TransformGestureEvent.GESTURE_ZOOM, zoomed);
        }

        private function zoomed(e: TransformGestureEvent): void {
            if (e.target != e.currentTarget) return;
            trace(e.type + " " + e.phase + " on " + (e.target == stage ? "the stage" : e.target.name) + " local " +
                  e.localX + "," + e.localY + " scale " + e.scaleX + "," + e.scaleY);
        }

        private function heard(e: TouchEvent): void {
            var bytes: ByteArray = new ByteArray();
            bytes.writeByte(7);
            var count: uint = e.getSamples(bytes);
            var samples: String = "";
            bytes.position = 0;
            var first: Array = [];
            for (var i: uint = 0; i < count * 3; i++) first.push(bytes.readFloat());
            samples = first.join(",");
            // A second read gives the same stage points: they are converted
            // once.
            var again: ByteArray = new ByteArray();
            e.getSamples(again);
            again.position = 0;
            for (i = 0; i < count * 3; i++)
                if (again.readFloat() != first[i]) samples += " (changed at " + i + ")";
            trace(e.type + " #" + e.touchPointID + " local " + e.localX + "," + e.localY + " buttons " +
                  e.isToolButtonDown(0) + e.isToolButtonDown(256) + e.isToolButtonDown(32) + " samples " +
                  count + " bytes " + bytes.length + (samples ? " " + samples : ""));
            // Point 42 asks for the player's gesture names.
            if (e.type == "touchBegin" && e.touchPointID == 42) {
                var names: Vector.<String> = Multitouch.supportedGestures;
                trace("gestures " + names + (names ? " " + names.length + " same " +
                                             (names === Multitouch.supportedGestures) : ""));
            }
            if (e.type == "touchTap" && e.touchPointID == 99)
                for each (var type: String in TYPES) pad.removeEventListener(type, heard);
        }
    }
}
