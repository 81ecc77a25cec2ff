// sendToURL against a loopback peer that keeps what /record was sent: the
// method, the custom header and the body arrive, and nothing of the
// answer reaches script (no event, no error). A request with a digest is
// refused (2042) before anything is checked or sent. A Loader's load of a
// GET with data asks for the URL with the data as its query, and one with
// a refused header raises 2096 from load.
package {
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.TimerEvent;
    import vantel.net.URLLoader;
    import vantel.net.URLRequest;
    import vantel.net.URLRequestHeader;
    import vantel.net.sendToURL;
    import vantel.utils.Timer;

    public class Main extends Sprite {
        private var tries:int = 0;

        public function Main() {
            var digest:URLRequest = new URLRequest("/record?digest");
            digest.digest = "ABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABAB";
            try {
                sendToURL(digest);
            } catch (e:Error) {
                trace("with a digest: " + e.errorID + " " + e.message);
            }
            var r:URLRequest = new URLRequest("/record");
            r.method = "POST";
            r.contentType = "text/plain";
            r.data = "a=1&b=\u00e9";
            r.requestHeaders = [new URLRequestHeader("X-Sent", "yes")];
            sendToURL(r);
            trace("sent");
            var query:URLRequest = new URLRequest("/record");
            query.data = "via=loader";
            new Loader().load(query);
            var host:URLRequest = new URLRequest("/record?host");
            host.requestHeaders = [new URLRequestHeader("Host", "elsewhere.example")];
            try {
                new Loader().load(host);
                trace("Loader with a Host header: loads");
            } catch (e:Error) {
                trace("Loader with a Host header: " + e.errorID);
            }
            poll();
        }

        private function poll():void {
            var timer:Timer = new Timer(200, 1);
            timer.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
                var loader:URLLoader = new URLLoader();
                loader.addEventListener(Event.COMPLETE, function(e:Event):void {
                    var text:String = loader.data;
                    var kept:Array = text.split("\n--\n");
                    if (kept.length < 2 && ++tries < 20) {
                        poll();
                        return;
                    }
                    // The two requests may arrive in either order.
                    var requests:Array = [];
                    for each (var one:String in kept) {
                        var shown:Array = [];
                        for each (var line:String in one.split("\n")) {
                            var lower:String = line.toLowerCase();
                            if (lower.indexOf("post ") == 0 || lower.indexOf("get ") == 0 ||
                                lower.indexOf("x-sent") == 0 || lower.indexOf("content-type") == 0 ||
                                lower.indexOf("body:") == 0)
                                shown.push(line);
                        }
                        requests.push(shown.join(" | "));
                    }
                    requests.sort();
                    for each (var request:String in requests) trace("the peer got: " + request);
                });
                loader.load(new URLRequest("/recorded"));
            });
            timer.start();
        }
    }
}
