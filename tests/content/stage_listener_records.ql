// The listener records of a dispatcher: priority buckets run from the
// highest priority down whatever order they were made in; one method
// registered through two closures is one listener; a weakly held function
// that nothing else holds stops hearing once it is collected (every
// allocation collects here); and the stage's own listeners work for its
// owner.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.EventDispatcher;
    import vantel.system.System;

    public class Main extends Sprite {
        private var heard:int = 0;

        private function onPing(e:Event):void {
            heard++;
        }

        private static function weakOne():Function {
            return function(e:Event):void { trace("weak listener heard " + e.type); };
        }

        // Held until the first dispatch is over.
        private var weakHeld:Function;

        private function addWeak(d:EventDispatcher):void {
            // The first closure of a function literal stays with its block;
            // the second is held by nothing but the weak registration once
            // weakHeld lets it go.
            weakOne();
            weakHeld = weakOne();
            d.addEventListener("tick", weakHeld, false, 0, true);
        }

        public function Main() {
            var d:EventDispatcher = new EventDispatcher();
            for each (var p:int in [0, 5, -3]) {
                var priority:int = p;
                d.addEventListener("order", (function(n:int):Function {
                    return function(e:Event):void { trace("priority " + n); };
                })(priority), false, priority);
            }
            d.dispatchEvent(new Event("order"));

            var first:Function = this.onPing;
            var second:Function = this.onPing;
            d.addEventListener("ping", first);
            d.addEventListener("ping", second);
            d.dispatchEvent(new Event("ping"));
            trace("one method through two closures heard " + heard + " time(s)");
            d.removeEventListener("ping", second);
            trace("after removing through the other closure: " + d.hasEventListener("ping"));

            addWeak(d);
            d.dispatchEvent(new Event("tick"));
            weakHeld = null;
            addEventListener(Event.ENTER_FRAME, function(e:Event):void {
                removeEventListener(Event.ENTER_FRAME, arguments.callee);
                System.gc();
                d.dispatchEvent(new Event("tick"));
                trace("weak listener still registered after a collection: " + d.hasEventListener("tick"));
            });

            stage.addEventListener("custom", function(e:Event):void { trace("stage heard " + e.type); });
            trace("stage hasEventListener " + stage.hasEventListener("custom") + ", willTrigger " +
                  stage.willTrigger("custom"));
            stage.dispatchEvent(new Event("custom"));
        }
    }
}
