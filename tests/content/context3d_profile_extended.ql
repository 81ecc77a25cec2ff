// Through the device shell a version 21 root file runs at level 31, which
// the extended baseline profile allows: the request makes a context.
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
            layer.requestContext3D("auto", "baselineExtended");
            trace("extended: requested");
        }
    }
}
