// Remote calls over HTTP to gateways of other sites that grant this one
// nothing: one without a policy file (localhost), one whose policy file
// grants no site (127.0.0.4). Neither post goes; each connection hears the
// refusal as a "securityError" 2048, and the calls' Responders hear
// nothing.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.events.SecurityErrorEvent;
    import vantel.net.NetConnection;
    import vantel.net.Responder;

    public class Main extends Sprite {
        private var port:String;
        private var hosts:Array = ["localhost", "127.0.0.4"];

        public function Main() {
            port = loaderInfo.url.split("/")[2].split(":")[1];
            next();
        }

        private function next():void {
            if (hosts.length == 0) {
                trace("done");
                return;
            }
            var host:String = hosts.shift();
            var nc:NetConnection = new NetConnection();
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
                trace(host + " netStatus " + e.info.code + " " + e.info.level);
            });
            nc.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
                trace(host + " securityError " + e.errorID);
                next();
            });
            nc.connect("http://" + host + ":" + port + "/gateway");
            nc.call("refused", new Responder(function(r:*):void { trace(host + " answered " + r); },
                                             function(s:*):void { trace(host + " status " + s.code); }));
        }
    }
}
