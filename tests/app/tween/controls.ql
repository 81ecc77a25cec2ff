// The play controls on timelines rendered by hand (each paused, so that
// the root timeline leaves it alone): complete jumps to the end with one
// callback and does nothing on a tween already there; reverse runs back to
// the start and calls onReverseComplete once; restart plays again from the
// start, onStart included; killTweensOf completes and unlists a target's
// tweens, or takes one property away and leaves the rest running;
// invalidate reads the start values again. A node without a parent
// ignores a new time, and completing it is a null reference.
package {
    import vantel.display.Sprite;
    import velmora.Driftline;
    import velmora.core.SimpleTimeline;

    public class Main extends Sprite {
        public function Main() {
            completeJumps();
            reverseAndRestart();
            killing();
            invalidated();
            parentless();
        }

        private function hand():SimpleTimeline {
            return new SimpleTimeline({paused: true});
        }

        private function completeJumps():void {
            var tl:SimpleTimeline = hand();
            var o:Object = {x: 0};
            var d:Driftline = new Driftline(o, 2, {x: 100, timeline: tl, onComplete: function():void {
                trace("complete: x " + o.x + " time " + d.currentTime + " active " + d.active);
            }});
            tl.renderTime(0.5);
            trace("at 0.5: x " + o.x);
            d.complete();
            d.complete();
            trace("completed twice: x " + o.x);
        }

        private function reverseAndRestart():void {
            var tl:SimpleTimeline = hand();
            var o:Object = {x: 0};
            var d:Driftline = new Driftline(o, 1, {x: 10, timeline: tl,
                onStart: function(why:String):void { trace("start (" + why + ") at x " + o.x); },
                onStartParams: ["params"],
                onReverseComplete: function():void { trace("reverse complete: x " + o.x); }});
            tl.renderTime(0.5);
            trace("at 0.5: x " + o.x);
            d.reverse();
            trace("reversed: start " + d.startTime + " time " + d.currentTime);
            tl.renderTime(0.75);
            trace("at 0.75: x " + o.x);
            tl.renderTime(1.0);
            tl.renderTime(1.5);
            trace("at 1.5: x " + o.x + " reversed " + d.reversed);
            d.restart();
            trace("restarted: start " + d.startTime + " reversed " + d.reversed);
            tl.renderTime(2.0);
            trace("at 2.0: x " + o.x);
        }

        private function killing():void {
            var o:Object = {x: 0};
            Driftline.to(o, 1, {x: 50, onComplete: function():void { trace("killed with complete: x " + o.x); }});
            Driftline.killTweensOf(o, true);
            trace("after the kill: x " + o.x + " listed " + (o in Driftline.masterList));

            var tl:SimpleTimeline = hand();
            var p:Object = {x: 0, y: 0};
            var d:Driftline = new Driftline(p, 1, {x: 10, y: 20, timeline: tl});
            tl.renderTime(0.5);
            Driftline.killTweensOf(p, false, {x: 1});
            tl.renderTime(1.0);
            trace("x taken away at 0.5: x " + p.x + " y " + p.y + " listed " + (p in Driftline.masterList));
        }

        private function invalidated():void {
            var tl:SimpleTimeline = hand();
            var o:Object = {x: 0};
            var d:Driftline = new Driftline(o, 1, {x: 10, timeline: tl});
            tl.renderTime(0.5);
            o.x = 100;
            d.invalidate();
            trace("invalidated: initted " + d.initted);
            tl.renderTime(0.75);
            trace("at 0.75 from 100: x " + o.x);
        }

        private function parentless():void {
            var root:SimpleTimeline = Driftline.rootTimeline;
            root.currentTime = 5;
            trace("root time after setting 5: " + root.currentTime);
            try {
                root.complete(true);
                trace("completed");
            } catch (e:Error) {
                trace(e.name + " " + e.errorID);
            }
        }
    }
}
