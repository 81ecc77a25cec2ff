// URLStream and URLLoader over HTTP from a loopback peer, on the real
// clock: a response without a length (bytesTotal stays 0), one with a
// length, a 404 ("httpStatus", then "ioError" 2032 naming the URL), the
// request as the peer read it (its method, target, headers and body),
// another loopback origin without a policy ("securityError" 2048, the
// request never sent), and
// "httpResponseStatus", which a URLLoader forwards only to listeners that
// were there before it came.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.HTTPStatusEvent;
    import vantel.events.IOErrorEvent;
    import vantel.events.ProgressEvent;
    import vantel.events.SecurityErrorEvent;
    import vantel.net.URLLoader;
    import vantel.net.URLRequest;
    import vantel.net.URLRequestHeader;
    import vantel.net.URLStream;

    public class Main extends Sprite {
        private var stream:URLStream = new URLStream();
        private var steps:Array;
        private var pieces:int = 0;
        private var lastLoaded:Number = 0;
        private var totals:Array = [];

        public function Main() {
            var port:String = loaderInfo.url.split("/")[2].split(":")[1];
            stream.addEventListener(Event.OPEN, function(e:Event):void { trace("open"); });
            stream.addEventListener(HTTPStatusEvent.HTTP_RESPONSE_STATUS, function(e:HTTPStatusEvent):void {
                var type:String = "";
                for each (var h:URLRequestHeader in e.responseHeaders)
                    if (h.name.toLowerCase() == "content-type") type = h.value;
                trace("httpResponseStatus " + e.status + " " + e.responseURL.substring(e.responseURL.lastIndexOf("/")) +
                      " content-type '" + type + "'");
            });
            stream.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {
                pieces++;
                if (e.bytesLoaded <= lastLoaded) trace("progress did not grow: " + e.bytesLoaded);
                lastLoaded = e.bytesLoaded;
                if (totals.indexOf(e.bytesTotal) < 0) totals.push(e.bytesTotal);
            });
            stream.addEventListener(HTTPStatusEvent.HTTP_STATUS, function(e:HTTPStatusEvent):void {
                trace("httpStatus " + e.status);
            });
            stream.addEventListener(Event.COMPLETE, function(e:Event):void {
                // The echo's length follows the port's digits.
                if (steps[0] != "echo")
                    trace("complete: " + (pieces > 1 ? "several" : String(pieces)) + " progress, last " +
                          lastLoaded + ", bytesTotal " + totals.join(",") + ", available " + stream.bytesAvailable);
                else
                    trace("complete: " + pieces + " progress, bytesTotal " +
                          (totals.join(",") == String(stream.bytesAvailable) ? "the length" : totals.join(",")));
                if (steps[0] == "echo") {
                    var text:String = stream.readUTFBytes(stream.bytesAvailable);
                    for each (var line:String in text.split("\n"))
                        if (line.indexOf("POST") == 0 || line.indexOf("X-Case") == 0 ||
                            line.indexOf("Content-Type") == 0 || line.indexOf("body:") == 0)
                            trace("  peer read: " + line);
                }
                stream.close();
                next();
            });
            stream.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("ioError " + e.errorID + " " + e.text.substring(e.text.indexOf("/", 8)) + ", connected " +
                      stream.connected);
                stream.close();
                next();
            });
            stream.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
                trace("securityError " + e.errorID + ", connected " + stream.connected);
                // The refused request never reached the other origin: the
                // peer counts the requests it read for that path.
                var hits:URLLoader = new URLLoader();
                hits.addEventListener(Event.COMPLETE, function(e:Event):void {
                    trace("the peer read the refused request " + hits.data + " times");
                    next();
                });
                hits.load(new URLRequest("/hits?p=/broken"));
            });
            steps = ["unsized", "sized", "missing", "echo", "elsewhere", "loaders"];
            var requests:Object = {
                unsized: new URLRequest("/unsized?n=100000"),
                sized: new URLRequest("/bytes?n=140000"),
                missing: new URLRequest("/missing"),
                echo: new URLRequest("/echo"),
                elsewhere: new URLRequest("http://localhost:" + port + "/broken")
            };
            requests.echo.method = "POST";
            requests.echo.data = "a=1&b=two";
            requests.echo.requestHeaders = [new URLRequestHeader("X-Case", "urlstream")];
            run = function():void {
                var name:String = steps[0];
                pieces = 0;
                lastLoaded = 0;
                totals = [];
                trace("-- " + name);
                if (name == "loaders") {
                    loaders();
                    return;
                }
                stream.load(requests[name]);
            };
            run();
        }

        private var run:Function;

        private function next():void {
            steps.shift();
            if (steps.length > 0) run();
        }

        // The first loader hears "httpResponseStatus"; the second gets its
        // listener only once its first load completed, so it hears it on its
        // second load only.
        private function loaders():void {
            var first:URLLoader = new URLLoader();
            var second:URLLoader = new URLLoader();
            var loads:int = 0;
            first.addEventListener(HTTPStatusEvent.HTTP_RESPONSE_STATUS, function(e:HTTPStatusEvent):void {
                trace("first loader: httpResponseStatus " + e.status);
            });
            first.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("first loader: complete '" + first.data + "'");
                second.load(new URLRequest("/text"));
            });
            second.addEventListener(Event.COMPLETE, function(e:Event):void {
                loads++;
                trace("second loader: complete " + loads + " '" + second.data + "'");
                if (loads == 1) {
                    second.addEventListener(HTTPStatusEvent.HTTP_RESPONSE_STATUS, function(e:HTTPStatusEvent):void {
                        trace("second loader: httpResponseStatus " + e.status);
                    });
                    second.load(new URLRequest("/text"));
                } else {
                    trace("done");
                }
            });
            first.load(new URLRequest("/text"));
        }
    }
}
