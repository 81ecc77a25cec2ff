// URLRequestDefaults against a loopback peer from application content: the
// user agent set reaches a new request as the peer read it while an older
// request keeps the default; a login stored under the bare host is never
// offered to a plain-http port (the peer's basic challenge ends in 401 and
// "ioError"); one stored under "127.0.0.1:PORT" answers that port's
// challenge; a wrong password there is answered once and ends in 401.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.HTTPStatusEvent;
    import vantel.events.IOErrorEvent;
    import vantel.events.SecurityErrorEvent;
    import vantel.net.URLLoader;
    import vantel.net.URLRequest;
    import vantel.net.URLRequestDefaults;

    public class Main extends Sprite {
        private var base:String;
        private var port:String;
        private var defaultAgent:String = URLRequestDefaults.userAgent;
        private var steps:Array = [];

        public function Main() {
            port = loaderInfo.url.split("port=")[1];
            base = "http://127.0.0.1:" + port;
            var old:URLRequest = new URLRequest(base + "/echo");
            URLRequestDefaults.userAgent = "X";
            steps.push(function():void { fetch("old request", old); });
            steps.push(function():void { fetch("new request", new URLRequest(base + "/echo")); });
            steps.push(function():void {
                URLRequestDefaults.setLoginCredentialsForHost("127.0.0.1", "user", "secret");
                fetch("bare-host login", new URLRequest(base + "/auth"));
            });
            steps.push(function():void {
                URLRequestDefaults.setLoginCredentialsForHost("127.0.0.1:" + port, "user", "wrong");
                fetch("wrong password", new URLRequest(base + "/auth"));
            });
            steps.push(function():void {
                URLRequestDefaults.setLoginCredentialsForHost("127.0.0.1:" + port, "user", "secret");
                fetch("host:port login", new URLRequest(base + "/auth"));
            });
            next();
        }

        private function next():void {
            if (steps.length == 0) {
                trace("done");
                return;
            }
            steps.shift()();
        }

        private function fetch(name:String, request:URLRequest):void {
            var loader:URLLoader = new URLLoader();
            loader.addEventListener(HTTPStatusEvent.HTTP_STATUS, function(e:HTTPStatusEvent):void {
                trace(name + ": httpStatus " + e.status);
            });
            loader.addEventListener(Event.COMPLETE, function(e:Event):void {
                var text:String = loader.data;
                var agent:String = "";
                for each (var line:String in text.split("\n"))
                    if (line.indexOf("User-Agent: ") == 0) agent = line.substring(12);
                if (text.indexOf("GET /echo") == 0)
                    trace(name + ": the peer read User-Agent " + (agent == defaultAgent ? "the default" : "'" + agent + "'"));
                else
                    trace(name + ": complete '" + text + "'");
                next();
            });
            loader.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace(name + ": ioError " + e.errorID + " " + e.text.replace(port, "PORT") + ", data '" + loader.data + "'");
                next();
            });
            loader.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
                trace(name + ": securityError " + e.errorID);
                next();
            });
            loader.load(request);
        }
    }
}
