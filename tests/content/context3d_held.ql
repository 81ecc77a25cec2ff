// The layer keeps its context from frame to frame: read on later frames,
// after the collector has run, it is the same live context (a context the
// layer held without counting it was reclaimed under it).
package {
    import vantel.display.Sprite;
    import vantel.display.Zeziz3A;
    import vantel.display3D.Context3D;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var layer: Zeziz3A;
        private var first: Context3D;
        private var frames: int = 0;

        public function Main() {
            layer = stage.zeziz3As[0];
            layer.addEventListener(Event.CONTEXT3D_CREATE, function(e: Event): void { trace("created"); });
            layer.requestContext3D();
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            frames++;
            var junk: Array = [];
            for (var i: int = 0; i < 20000; i++) junk.push(new Sprite());
            var c: Context3D = layer.context3D;
            if (c == null) return;
            trace("frame " + frames + ": " + c + " " + c.driverInfo);
        }
    }
}
