// Remote calls over HTTP from a NetConnection to the remoting gateway of
// the connection tests on loopback: three calls of one frame answered to
// their Responders, a gateway that answers 500 ("NetConnection.Call.Failed"
// as a "netStatus" of the connection), and the empty status of a close.
// Played with a collection on every allocation: the batch's request and
// its loader keep their target reachable until the reply is handed over.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.Responder;

    public class Main extends Sprite {
        public function Main() {
            var base: String = "http://127.0.0.1:" + loaderInfo.url.split("/")[2].split(":")[1];
            var nc: NetConnection = new NetConnection();
            var answers: int = 0;
            var failing: NetConnection = new NetConnection();
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("gateway netStatus [" + e.info.code + "] " + e.info.level);
            });
            failing.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("failing netStatus [" + e.info.code + "] " + e.info.level + " " + e.info.description +
                      " " + (e.info.details == base + "/fail"));
                if (e.info.code != "") failing.close();
            });
            nc.connect(base + "/gateway");
            trace("connected " + nc.connected + ", uri " + nc.uri.substr(nc.uri.lastIndexOf("/")));
            for each (var name: String in ["first", "second", "third"]) {
                nc.call(name, new Responder(function(r: *): void {
                    trace("answered " + r);
                    if (++answers == 3) {
                        nc.close();
                        failing.connect(base + "/fail");
                        failing.call("broken", new Responder(function(r: *): void { trace("unexpected " + r); }));
                    }
                }), name.length);
            }
            nc.call("unanswered", null);
        }
    }
}
