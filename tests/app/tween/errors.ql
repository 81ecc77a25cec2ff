// What the library refuses: a null target, with nothing registered, a
// wrapper marked isVLVars without its vars (the next read of vars is a
// null reference), and a tween given no vars at all (its overwrite mode
// is read from them). An error thrown by a callback leaves the render: it is
// reported as uncaught by the frame event, the rest of that frame's walk
// is skipped, and the next frame renders every tween again.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import velmora.Driftline;

    public class Main extends Sprite {
        private var a:Object = {x: 0};
        private var b:Object = {x: 0};
        private var frame:int = 0;

        public function Main() {
            try {
                Driftline.to(null, 1, {x: 1});
                trace("a null target was taken");
            } catch (e:Error) {
                trace(e.name + ": " + e.message + " (" + e.errorID + ")");
            }
            var keys:int = 0;
            for (var k:* in Driftline.masterList)
                keys++;
            trace("targets listed: " + keys);
            try {
                Driftline.to(a, 1, {isVLVars: true, x: 1});
                trace("a wrapper without vars was taken");
            } catch (e:Error) {
                trace(e.name + " " + e.errorID);
            }
            try {
                Driftline.to({}, 0.2, null);
                trace("a tween without vars was taken");
            } catch (e:Error) {
                trace(e.name + " " + e.errorID);
            }
            Driftline.to(a, 1, {x: 100, onUpdate: failOnce});
            Driftline.to(b, 1, {x: 100});
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function failOnce():void {
            if (frame == 1)
                throw new Error("onUpdate failed");
        }

        private function onFrame(e:Event):void {
            frame++;
            trace("frame " + frame + ": a " + a.x + " b " + b.x);
        }
    }
}
