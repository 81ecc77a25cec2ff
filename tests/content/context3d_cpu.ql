// In a view drawn in software no 3D context can be had: the request ends
// in the error event 3702 on a later frame, and the layer has no context.
package {
    import vantel.display.Sprite;
    import vantel.display.Zeziz3A;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var layer: Zeziz3A;

        public function Main() {
            layer = stage.zeziz3As[0];
            layer.addEventListener(Event.CONTEXT3D_CREATE, function(e: Event): void { trace("created"); });
            layer.addEventListener(ErrorEvent.ERROR, function(e: ErrorEvent): void {
                trace("error event " + e.errorID + " " + e.text + ", context " + layer.context3D);
            });
            layer.requestContext3D();
        }
    }
}
