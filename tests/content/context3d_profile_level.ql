// Through the device shell the root content's version sets the level the
// application runs at: a version 20 file runs at 29, below the 30 the
// extended baseline profile needs, so asking for it is 2008 naming the
// profile; the plain baseline is still had.
package {
    import vantel.display.Sprite;
    import vantel.display.Zeziz3A;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var layer: Zeziz3A;

        public function Main() {
            layer = stage.zeziz3As[0];
            layer.addEventListener(Event.CONTEXT3D_CREATE, function(e: Event): void {
                trace("created: " + (layer.context3D != null));
            });
            layer.addEventListener(ErrorEvent.ERROR, function(e: ErrorEvent): void { trace("error event " + e.errorID); });
            try {
                layer.requestContext3D("auto", "baselineExtended");
                trace("extended: requested");
            } catch (error: Error) {
                trace("extended: " + error.errorID + " " + error.message);
            }
            layer.requestContext3D("auto", "baseline");
        }
    }
}
