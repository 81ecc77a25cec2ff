// navigateToURL from remote content: outside a user's action no URL may be
// opened (2193); inside one (a mouse release) http, https and mailto URLs
// open, a null window as "_blank", and other schemes are refused (2193);
// the checks before any queueing: a null request 2007, a digest 2042, an
// "asfunction:" URL in any letter case 2157, a request with a body 2026.
// What opens is the player's "navigate:" line, on a later tick; a path
// segment of two dots, also encoded, is refused there, and the refusal
// reported (two dots inside a name are no such segment). A request with
// headers waits for the target's policy to allow them: a target with no
// policy (nothing listens there) never opens, and nothing is reported.
package {
    import vantel.display.Sprite;
    import vantel.events.MouseEvent;
    import vantel.net.URLRequest;
    import vantel.net.URLRequestHeader;
    import vantel.net.navigateToURL;
    import vantel.net.sendToURL;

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
            graphics.beginFill(0);
            graphics.drawRect(0, 0, 50, 50);
            attempt("without a click", new URLRequest("http://example.com/a"));
            attempt("null request", null);
            try {
                sendToURL(null);
            } catch (e:Error) {
                trace("sendToURL null: " + e.errorID);
            }
            var digest:URLRequest = new URLRequest("http://example.com/lib");
            digest.digest = "0000000000000000000000000000000000000000000000000000000000000000";
            attempt("a digest", digest);
            try {
                sendToURL(digest);
            } catch (e:Error) {
                trace("sendToURL with a digest: " + e.errorID + " " + e.message);
            }
            stage.addEventListener(MouseEvent.MOUSE_UP, function(e:MouseEvent):void {
                trace("click");
                attempt("http, null window", new URLRequest("http://example.com/a?b=1"));
                attempt("mailto, named window", new URLRequest("mailto:someone@example.com"), "mail");
                attempt("an encoded dot segment", new URLRequest("http://example.com/a/%2e%2E/b"), "dots");
                attempt("two dots in a name", new URLRequest("http://example.com/a/..b/c"), "name");
                attempt("ftp", new URLRequest("ftp://example.com/f"));
                attempt("ASFUNCTION", new URLRequest("ASFUNCTION:x"));
                var post:URLRequest = new URLRequest("http://example.com/form");
                post.method = "POST";
                post.data = "secret=1";
                attempt("a POST request", post);
                var headed:URLRequest = new URLRequest("http://127.0.0.1:47/headed");
                headed.requestHeaders = [new URLRequestHeader("X-Mine", "1")];
                attempt("with a header", headed, "headed");
            });
        }
    }
}
