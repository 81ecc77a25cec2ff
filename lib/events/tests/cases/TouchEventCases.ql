package {
    import vantel.events.TouchEvent;
    import vantel.events.TouchEventIntent;
    import vantel.utils.ByteArray;

    // Touch events from script: the defaults, the printed form, samples
    // given to the constructor and read back, appended or not, through a
    // clone, and the errors of null and short byte arrays.
    public class TouchEventCases {
        private static function floats(values: Array): ByteArray {
            var b: ByteArray = new ByteArray();
            for each (var v: Number in values) b.writeFloat(v);
            b.position = 0;
            return b;
        }

        private static function read(b: ByteArray): String {
            var s: Array = [];
            b.position = 0;
            while (b.bytesAvailable >= 4) s.push(b.readFloat());
            return s.join(",");
        }

        private static function attempt(what: String, f: Function): void {
            try {
                f();
                trace(what + ": no error");
            } catch (e: Error) {
                trace(what + ": " + Object(e).constructor + " " + e.errorID);
            }
        }

        public static function main(): void {
            var t: TouchEvent = new TouchEvent(TouchEvent.TOUCH_BEGIN);
            trace(t.bubbles, t.cancelable, t.touchPointID, t.isPrimaryTouchPoint, t.localX, t.localY, t.sizeX,
                  t.sizeY, t.pressure, t.timestamp, t.touchIntent, t.isTouchPointCanceled, t.stageX);
            var empty: ByteArray = floats([1]);
            trace("no samples:", t.getSamples(empty), empty.length);
            trace("buttons:", t.isToolButtonDown(0), t.isToolButtonDown(40), t.isToolButtonDown(256));
            t.touchIntent = "finger";
            trace(t);
            trace(TouchEventIntent.UNKNOWN, TouchEventIntent.PEN, TouchEventIntent.ERASER, TouchEvent.TOUCH_TAP,
                  TouchEvent.PROXIMITY_ROLL_OVER);

            var s: TouchEvent = new TouchEvent("touchMove", true, false, 3, true, 1, 2, 4, 5, 0.5, null, false,
                                               false, true, false, false, 12, TouchEventIntent.PEN,
                                               floats([10, 20, 0.25, 30, 40, 1]));
            var out: ByteArray = new ByteArray();
            trace("samples:", s.getSamples(out), out.length, read(out));
            trace("appended:", s.getSamples(out, true), out.length, read(out));
            var c: TouchEvent = TouchEvent(s.clone());
            var copied: ByteArray = new ByteArray();
            trace("clone:", c.touchPointID, c.isPrimaryTouchPoint, c.localX, c.pressure, c.shiftKey, c.timestamp,
                  c.touchIntent, c.getSamples(copied), read(copied));

            attempt("getSamples(null)", function (): void { s.getSamples(null); });
            var short: ByteArray = floats([1, 2]);
            short.position = 2;
            attempt("short samples", function (): void {
                new TouchEvent("touchEnd", true, false, 0, false, 0, 0, 0, 0, 0, null, false, false, false, false,
                               false, 0, "unknown", short);
            });
        }
    }
}
