// What a request sends, as a loopback peer read it (its /echo answers with
// the request line, the header lines and the body): the header block with
// a later same-named header in the earlier one's place, headers sent
// newest first, a "Content-Type" header in place of the content type;
// refused names and values (2096) and a block of 8,192 characters (2145)
// raised by load; GET data as the query, appended directly after an
// existing one; a ByteArray body unchanged, a string body in UTF-8 and,
// under System.useCodePage, in the system code page.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.net.URLRequest;
    import vantel.net.URLRequestHeader;
    import vantel.net.URLStream;
    import vantel.system.System;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var stream:URLStream = new URLStream();
        private var steps:Array = [];

        private function post(name:String, headers:Array, data:Object = null, contentType:String = null,
                              url:String = "/echo"):URLRequest {
            var r:URLRequest = new URLRequest(url);
            r.method = "POST";
            r.data = data == null ? "x=1" : data;
            r.requestHeaders = headers;
            if (contentType != null) r.contentType = contentType;
            return r;
        }

        private function refused(name:String, r:URLRequest):void {
            try {
                new URLStream().load(r);
                trace(name + ": loads");
            } catch (e:Error) {
                trace(name + ": " + e.errorID + " " + e.message);
            }
        }

        public function Main() {
            refused("content_length", post("", [new URLRequestHeader("content_length", "3")]));
            refused("line feed in a value", post("", [new URLRequestHeader("X-A", "a\nb")]));
            var long:String = "";
            while (long.length < 8192) long += "aaaaaaaa";
            refused("8,192 characters", post("", [new URLRequestHeader("X-Long", long.substr(0, 8180))]));
            refused("8,191 characters", post("", [new URLRequestHeader("X-Long", long.substr(0, 8100))]));

            steps.push(["X-A then x-a, then X-B", post("", [new URLRequestHeader("X-A", "1"),
                        new URLRequestHeader("X-B", "2"), new URLRequestHeader("x-a", "3")], null, "text/plain")]);
            steps.push(["A then B", post("", [new URLRequestHeader("A", "1"), new URLRequestHeader("B", "2")])]);
            steps.push(["a Content-Type pair", post("", [new URLRequestHeader("Content-Type", "text/x-pair")],
                        null, "text/plain")]);
            var get:URLRequest = new URLRequest("/echo");
            get.data = "a=1";
            steps.push(["GET data without a query", get]);
            var more:URLRequest = new URLRequest("/echo?q=0&");
            more.data = "a=1";
            steps.push(["GET data after a query", more]);
            var bytes:ByteArray = new ByteArray();
            bytes.writeByte(0);
            bytes.writeByte(0xE9);
            bytes.writeByte(0xFF);
            steps.push(["a ByteArray body", post("", [], bytes, "application/octet-stream")]);
            steps.push(["a string body", post("", [], "caf\u00e9", "text/plain")]);
            steps.push(["a string body under useCodePage", post("", [], "caf\u00e9", "text/plain")]);
            stream.addEventListener(Event.COMPLETE, function(e:Event):void {
                var all:ByteArray = new ByteArray();
                stream.readBytes(all);
                // The header lines up to "body:", then the body's bytes.
                var at:int = 0;
                while (at + 5 <= all.length && !(all[at] == 0x62 && all[at + 1] == 0x6F && all[at + 2] == 0x64 &&
                                                 all[at + 3] == 0x79 && all[at + 4] == 0x3A))
                    at++;
                all.position = 0;
                var lines:Array = all.readUTFBytes(at).split("\n");
                var shown:Array = [];
                for each (var line:String in lines) {
                    var lower:String = line.toLowerCase();
                    if (lower.indexOf("x-vantel-") == 0)
                        continue;
                    if (lower.indexOf("x-") == 0 || lower.indexOf("a:") == 0 || lower.indexOf("b:") == 0 ||
                        lower.indexOf("content-type") == 0 || lower.indexOf("get ") == 0 ||
                        lower.indexOf("post ") == 0)
                        shown.push(line);
                }
                var hex:Array = [];
                for (var i:int = at + 5; i < all.length; i++) hex.push(all[i].toString(16));
                trace("  " + shown.join(" | ") + " | body " + hex.join(" "));
                next();
            });
            stream.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("  ioError " + e.errorID);
                next();
            });
            next();
        }

        private function next():void {
            if (steps.length == 0) {
                System.useCodePage = false;
                trace("done");
                return;
            }
            var step:Array = steps.shift();
            trace(step[0]);
            if (step[0].indexOf("useCodePage") >= 0) System.useCodePage = true;
            var r:URLRequest = step[1];
            stream.load(r);
        }
    }
}
