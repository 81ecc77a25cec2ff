// Through the device shell the application descriptor settles depth and
// stencil: the descriptor made for a direct view asks for none, so a back
// buffer with them is 3709 and one without is configured.
package {
    import vantel.display.Sprite;
    import vantel.display.Zeziz3A;
    import vantel.display3D.Context3D;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var layer: Zeziz3A;

        public function Main() {
            layer = stage.zeziz3As[0];
            layer.addEventListener(Event.CONTEXT3D_CREATE, onCreate);
            layer.addEventListener(ErrorEvent.ERROR, function(e: ErrorEvent): void { trace("error event " + e.errorID); });
            layer.requestContext3D();
        }

        private function onCreate(e: Event): void {
            var c: Context3D = layer.context3D;
            try {
                c.configureBackBuffer(32, 32, 0, true);
                trace("with depth and stencil: no error");
            } catch (error: Error) {
                trace("with depth and stencil: " + error.errorID);
            }
            c.configureBackBuffer(32, 32, 0, false);
            trace("without: configured");
        }
    }
}
