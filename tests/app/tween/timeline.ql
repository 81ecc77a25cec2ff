// A node made without vars, and the timing model on timelines rendered by hand (each paused, so that the
// root timeline leaves it alone): pause and resume shift the start by the
// paused span, a new duration keeps the relative progress, a delayed start
// is skipped until its time, children render in insertion order, and a
// child that kills itself in its callback does not stop the walk, nor does
// one that moves itself to the end of the list.
package {
    import vantel.display.Sprite;
    import velmora.Driftline;
    import velmora.core.SimpleTimeline;
    import velmora.core.TweenCore;

    public class Main extends Sprite {
        private var order:Array = [];

        public function Main() {
            defaults();
            pauseAndResume();
            newDuration();
            delayedStart();
            walkOrder();
        }

        private function hand():SimpleTimeline {
            return new SimpleTimeline({paused: true});
        }

        private function defaults():void {
            var zero:TweenCore = new TweenCore(0, null);
            var one:TweenCore = new TweenCore(1);
            trace("no vars: delay " + zero.delay + " scale " + zero.cachedTimeScale + " vars " + zero.vars +
                  " active at 0 " + zero.active + ", at 1 " + one.active + ", parent is root " +
                  (one.timeline == Driftline.rootTimeline));
        }

        private function pauseAndResume():void {
            var tl:SimpleTimeline = hand();
            var o:Object = {x: 0};
            var d:Driftline = new Driftline(o, 8, {x: 80, timeline: tl});
            tl.renderTime(3.0);
            d.pause();
            trace("paused at " + d.cachedPauseTime + ", start " + d.cachedStartTime + ", time " + d.currentTime);
            tl.renderTime(5.0);
            trace("while paused: time " + d.currentTime + " active " + d.active);
            d.resume();
            trace("resumed: start " + d.cachedStartTime + " pause time " + d.cachedPauseTime);
            tl.renderTime(6.0);
            trace("at 6: time " + d.currentTime);
        }

        private function newDuration():void {
            var tl:SimpleTimeline = hand();
            var o:Object = {x: 0};
            var d:Driftline = new Driftline(o, 2, {x: 100, timeline: tl});
            tl.renderTime(1.0);
            trace("duration 2 at 1: x " + o.x);
            d.duration = 4;
            trace("duration 4: total time " + d.totalTime + " x " + o.x + " total duration " + d.totalDuration);
        }

        private function delayedStart():void {
            var tl:SimpleTimeline = hand();
            tl.renderTime(10.0);
            var o:Object = {x: 0};
            var d:Driftline = new Driftline(o, 1, {x: 10, delay: 0.5, timeline: tl});
            trace("delayed: start " + d.cachedStartTime + " delay " + d.delay + " active " + d.active);
            tl.renderTime(10.2);
            trace("at 10.2: initted " + d.initted + " x " + o.x);
            tl.renderTime(11.0);
            trace("at 11: time " + d.currentTime + " x " + o.x);
        }

        private function walkOrder():void {
            var tl:SimpleTimeline = hand();
            var a:Driftline = child(tl, "a", false);
            child(tl, "b", true);
            child(tl, "c", false);
            tl.renderTime(0.5);
            trace("first walk: " + order.join(" "));
            order = [];
            tl.insert(a, 0);
            tl.renderTime(0.6);
            trace("a inserted again: " + order.join(" "));

            var moving:SimpleTimeline = hand();
            order = [];
            var x:Driftline;
            x = new Driftline({x: 0}, 1, {x: 1, timeline: moving, onUpdate: function():void {
                order.push("x");
                moving.insert(x, 0);
            }});
            child(moving, "y", false);
            moving.renderTime(0.5);
            trace("x moved to the end while rendered: " + order.join(" "));
        }

        private function child(tl:SimpleTimeline, name:String, killsItself:Boolean):Driftline {
            var d:Driftline;
            d = new Driftline({x: 0}, 1, {x: 1, timeline: tl, onUpdate: function():void {
                order.push(name);
                if (killsItself) {
                    d.kill();
                    order.push("(" + name + " gc " + d.gc + ")");
                }
            }});
            return d;
        }
    }
}
