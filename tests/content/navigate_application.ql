// navigateToURL from application content: any scheme opens, without a
// user's action; a null window is "_blank"; an "asfunction:" URL in any
// letter case is refused (2157); a scripting URL ("vb-script:", whose
// scheme reads as "vbscript") needs the host page's script access, which
// application content has; a request with a body is refused (2026) with
// nothing opened. What opens is the player's "navigate:" line, on a later
// tick; a later request for the same window takes the place of one still
// queued.
package {
    import vantel.display.Sprite;
    import vantel.net.URLRequest;
    import vantel.net.navigateToURL;

    public class Main extends Sprite {
        private function attempt(what:String, request:URLRequest, window:String = null):void {
            try {
                navigateToURL(request, window);
                trace(what + ": queued");
            } catch (e:Error) {
                trace(what + ": " + e.errorID + " " + e.message);
            }
        }

        public function Main() {
            attempt("http, replaced", new URLRequest("http://example.com/first"));
            attempt("https, null window", new URLRequest("https://example.com/a"));
            attempt("a scheme of the device", new URLRequest("tiles://level/3"), "game");
            var get:URLRequest = new URLRequest("http://example.com/q?x=1&");
            get.data = "y=2";
            attempt("GET data after a query", get, "query");
            attempt("ASFUNCTION", new URLRequest("ASFUNCTION:x"));
            attempt("vb-script", new URLRequest("vb-script:msgbox(1)"), "script");
            var post:URLRequest = new URLRequest("http://example.com/form");
            post.method = "POST";
            post.data = "secret=1";
            attempt("a POST request", post);
        }
    }
}
