// Cross-domain loads of remote content on the real clock, each from a site
// of the loopback peer with its own master policy: none (2048), one
// granting every domain and one custom header (the data, the granted
// header sent, the other refused with 2170), a text/plain master (used
// because it is the master) and a text/plain subdirectory policy (not used:
// the default meta-policy is master-only), an image/png master, a master
// answered with "none-this-response", a subdirectory policy named by
// Security.loadPolicyFile under a master's site-control "all", and a
// master that redirects to another origin. The policy machinery's warnings
// and errors go to the error reports.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.events.SecurityErrorEvent;
    import vantel.net.URLLoader;
    import vantel.net.URLRequest;
    import vantel.net.URLRequestHeader;
    import vantel.system.Security;

    public class Main extends Sprite {
        private var steps:Array;
        private var port:String;

        public function Main() {
            port = loaderInfo.url.split("/")[2].split(":")[1];
            steps = [
                ["no policy", site("localhost") + "/data", null],
                ["master grants *", site("127.0.0.2") + "/data", null],
                ["granted header", site("127.0.0.2") + "/data", "X-Granted"],
                ["refused header", site("127.0.0.2") + "/data", "X-Refused"],
                ["text/plain master", site("127.0.0.3") + "/data", null],
                ["text/plain subdirectory policy", site("127.0.0.4") + "/sub/data", null, "127.0.0.4"],
                ["image/png master", site("127.0.0.5") + "/data", null],
                ["none-this-response", site("127.0.0.6") + "/data", null],
                ["site-control all, subdirectory policy", site("127.0.0.7") + "/sub/data", null, "127.0.0.7"],
                ["site-control all, outside the subdirectory", site("127.0.0.7") + "/other/data", null],
                ["master redirected to another origin", site("127.0.0.8") + "/data", null]
            ];
            next();
        }

        private function site(host:String):String {
            return "http://" + host + ":" + port;
        }

        private function next():void {
            if (steps.length == 0) {
                trace("done");
                return;
            }
            var step:Array = steps.shift();
            trace("-- " + step[0]);
            if (step.length > 3) Security.loadPolicyFile(site(step[3]) + "/sub/crossdomain.xml");
            var loader:URLLoader = new URLLoader();
            var request:URLRequest = new URLRequest(step[1]);
            if (step[2]) request.requestHeaders = [new URLRequestHeader(step[2], "yes")];
            loader.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("complete '" + loader.data + "'");
                next();
            });
            loader.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
                trace("securityError " + e.errorID);
                next();
            });
            loader.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("ioError " + e.errorID);
                next();
            });
            loader.load(request);
        }
    }
}
