// Near the end of the stack the errors natives raise are still objects of
// their class: a recursion with a handler for a native's error at every
// level ends in the catchable StackOverflowError at its outermost caller,
// and no level's handler sees anything but the error its native raised.
// Each recursion runs in a frame of its own, within its own script time.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var caught:int = 0;
        private var wrong:Array = [];
        private var none:Object = null;
        private var notAFunction:* = 5;

        private function note(e:*, kind:Class, id:int):void {
            if (e is kind && (e as Error).errorID == id)
                caught++;
            else if (wrong.length < 3)
                wrong.push(String(e));
        }

        private function nullReceiver(n:int):int {
            try { none.x = 1; } catch (e:Error) { note(e, TypeError, 1009); }
            return nullReceiver(n + 1) + 1;
        }

        private function callNumber(n:int):int {
            try { notAFunction(); } catch (e:TypeError) { note(e, TypeError, 1006); }
            return callNumber(n + 1) + 1;
        }

        private function outcome(name:String, f:Function):void {
            caught = 0;
            wrong = [];
            var end:String = "no error";
            try {
                f();
            } catch (e:Error) {
                end = e.errorID + " " + (e is Error);
            } catch (other:*) {
                end = "not an Error: " + other;
            }
            trace(name + " " + end + " " + (caught > 50) + " " +
                  (wrong.length == 0 ? "every level its own error" : wrong.join(" | ")));
        }

        private var step:int = 0;

        public function Main() {
            outcome("null receiver", function():void { nullReceiver(0); });
            addEventListener(Event.ENTER_FRAME, next);
        }

        private function next(event:Event):void {
            if (++step == 1) {
                outcome("call of a number", function():void { callNumber(0); });
            } else if (step == 2) {
                outcome("null receiver again", function():void { nullReceiver(0); });
                removeEventListener(Event.ENTER_FRAME, next);
            }
        }
    }
}
