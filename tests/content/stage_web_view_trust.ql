// A StageWebView's page from a server whose certificate nobody trusts,
// answered through the alert the events file presses: Continue loads the
// page, and a later load from the same host and port passes without an
// alert; once the server presents another certificate on that port the
// alert comes again, Cancel ends the load in an error, and Continue then
// takes the new certificate. Another view asks again for the certificate
// the first one took, and its alert goes as Cancel when the application
// goes to the background. A load left waiting for an alert would never
// end, and an alert line that finds no alert is reported, so the frames of
// the traces show when each alert was up.
package {
    import vantel.desktop.NativeApplication;
    import vantel.display.Sprite;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.events.InvokeEvent;
    import vantel.geom.Rectangle;
    import vantel.media.StageWebView;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var plain: String;
        private var secure: String;
        private var web: StageWebView;
        private var other: StageWebView;

        public function Main() {
            NativeApplication.nativeApplication.addEventListener(InvokeEvent.INVOKE, function (e: InvokeEvent): void {
                plain = "http://127.0.0.1:" + e.arguments[0];
                secure = "https://127.0.0.1:" + e.arguments[1] + "/";
                web = new StageWebView();
                web.stage = stage;
                web.viewPort = new Rectangle(0, 0, 320, 240);
                web.addEventListener(Event.COMPLETE, function (e: Event): void {
                    trace("frame " + frame + ": complete, title [" + web.title + "]");
                });
                web.addEventListener(ErrorEvent.ERROR, function (e: ErrorEvent): void {
                    trace("frame " + frame + ": error " + e.errorID +
                          (e.text.indexOf("certificate") >= 0 ? " (the certificate)" : " " + e.text));
                });
                addEventListener(Event.ENTER_FRAME, onFrame);
            });
        }

        private function load(url: String, what: String): void {
            trace("frame " + frame + ": " + what);
            web.loadURL(url);
        }

        private function onFrame(e: Event): void {
            frame++;
            if (frame == 1) load(secure, "the secure page, first time");
            else if (frame == 6) load(secure, "the secure page again");
            else if (frame == 8) load(plain + "/switch", "the server switches its certificate");
            else if (frame == 10) load(secure, "the secure page, another certificate");
            else if (frame == 16) load(secure, "the secure page, the other certificate again");
            else if (frame == 22) load(secure, "the secure page, the other certificate taken");
            else if (frame == 24) {
                trace("frame 24: another view, the same page");
                other = new StageWebView();
                other.addEventListener(ErrorEvent.ERROR, function (e: ErrorEvent): void {
                    trace("frame " + frame + ": the other view: error " + e.errorID +
                          (e.text.indexOf("certificate") >= 0 ? " (the certificate)" : " " + e.text));
                });
                other.addEventListener(Event.COMPLETE, function (e: Event): void {
                    trace("frame " + frame + ": the other view: complete");
                });
                other.loadURL(secure);
            } else if (frame == 30) removeEventListener(Event.ENTER_FRAME, onFrame);
        }
    }
}
