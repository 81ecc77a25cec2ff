// URLStream.load checks the request's headers before anything is sent: a
// name script may not set (Host, Content-Length, a Content_Length that reads
// as one, any Sec- name), a value with a tab or a byte above 0x7E, or a
// content type with a control byte raise 2096 naming the text; the whole
// header text must stay below 8,192 characters (2145); allowed headers load.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.net.URLRequest;
    import vantel.net.URLRequestHeader;
    import vantel.net.URLStream;

    public class Main extends Sprite {
        private var stream:URLStream = new URLStream();

        private function attempt(name:String, headers:Array, contentType:String = null):void {
            var request:URLRequest = new URLRequest("urlloader_text.txt");
            request.method = "POST";
            request.data = "x=1";
            request.requestHeaders = headers;
            if (contentType != null) request.contentType = contentType;
            try {
                stream.load(request);
                trace(name + ": loads");
            } catch (e:Error) {
                trace(name + ": " + e.errorID + " " + e.message);
            }
        }

        public function Main() {
            attempt("Host", [new URLRequestHeader("Host", "example.com")]);
            attempt("Content_Length", [new URLRequestHeader("Content_Length", "5")]);
            attempt("sec-x", [new URLRequestHeader("sec-x", "1")]);
            attempt("tab", [new URLRequestHeader("X-A", "a\tb")]);
            attempt("e acute", [new URLRequestHeader("X-A", "caf\u00e9")]);
            attempt("control in type", [], "text/\u0001");
            var long:String = "";
            while (long.length < 8200) long += "aaaaaaaaaa";
            attempt("long", [new URLRequestHeader("X-Long", long)]);
            stream.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("complete " + stream.bytesAvailable);
            });
            attempt("allowed", [new URLRequestHeader("X_My", "1"), new URLRequestHeader("x_my", "2")],
                    "text/plain");
        }
    }
}
