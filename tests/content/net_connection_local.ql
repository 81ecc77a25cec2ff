// NetConnection without a server: the progressive connection of a null
// command (its "netStatus" during connect, a connect from inside that
// handler refused with 2132), the target checks (asfunction: 2157, an empty
// target's failure status and 2129), the settings and their errors, and a
// NetGroup on connections that are not peer-to-peer.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.net.GroupSpecifier;
    import vantel.net.NetConnection;
    import vantel.net.NetGroup;
    import vantel.net.Responder;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        private function attempt(label: String, work: Function): void {
            try {
                var value: * = work();
                trace(label + ": " + value);
            } catch (e: Error) {
                trace(label + ": " + getQualifiedClassName(e) + " " + e.errorID);
            }
        }

        public function Main() {
            var nc: NetConnection = new NetConnection();
            trace("before: connected " + nc.connected + ", uri " + nc.uri + ", encoding " + nc.objectEncoding +
                  ", proxyType " + nc.proxyType + ", maxPeerConnections " + nc.maxPeerConnections +
                  ", client is itself " + (nc.client == nc) + ", httpIdleTimeout " + nc.httpIdleTimeout);
            attempt("protocol before connect", function(): * { return nc.protocol; });
            attempt("unconnectedPeerStreams before connect", function(): * { return nc.unconnectedPeerStreams; });
            attempt("group on an unconnected connection",
                    function(): * { return new NetGroup(nc, "G:00"); });
            attempt("group without a connection", function(): * { return new NetGroup(null, "G:00"); });
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("netStatus " + e.info.code + " " + e.info.level + " connected " + nc.connected);
                attempt("  connect inside the handler", function(): * { nc.connect(null); });
            });
            attempt("connect(null)", function(): * { nc.connect(null); return "returned"; });
            trace("after: connected " + nc.connected + ", uri " + nc.uri + ", usingTLS " + nc.usingTLS);
            nc.call("nothing", new Responder(function(r: *): void { trace("answered " + r); }), 1, 2);
            attempt("objectEncoding 3 while connected", function(): * { nc.objectEncoding = 3; });
            attempt("objectEncoding 1", function(): * { nc.objectEncoding = 1; });
            attempt("httpIdleTimeout -1", function(): * { nc.httpIdleTimeout = -1; });
            nc.httpIdleTimeout = 0;
            trace("httpIdleTimeout 0: " + nc.httpIdleTimeout);
            nc.httpIdleTimeout = NaN;
            trace("httpIdleTimeout NaN: " + nc.httpIdleTimeout);
            attempt("client null", function(): * { nc.client = null; });
            nc.client = {};
            trace("client set: " + (nc.client != nc));
            nc.client = nc;
            trace("client back to itself: " + (nc.client == nc));
            attempt("proxyType null", function(): * { nc.proxyType = null; });
            nc.proxyType = "CONNECT";
            trace("proxyType: " + nc.proxyType);
            nc.maxPeerConnections = 3;
            trace("maxPeerConnections: " + nc.maxPeerConnections);
            var specifier: GroupSpecifier = new GroupSpecifier("team");
            attempt("group on the progressive connection", function(): * { return new NetGroup(nc, specifier.toString()); });
            attempt("group with a null groupspec", function(): * { return new NetGroup(nc, null); });
            nc.close();
            trace("closed: connected " + nc.connected);

            var other: NetConnection = new NetConnection();
            other.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("other netStatus " + e.info.code + " " + e.info.level);
            });
            attempt("connect asfunction:", function(): * { other.connect("ASFunction:go"); });
            attempt("connect of an empty target", function(): * { other.connect(""); });

            NetConnection.defaultObjectEncoding = 7;
            trace("defaultObjectEncoding 7: new connection's " + new NetConnection().objectEncoding);
            NetConnection.defaultObjectEncoding = 3;
            var zero: NetConnection = new NetConnection();
            zero.objectEncoding = 0;
            trace("objectEncoding 0 before connecting: " + zero.objectEncoding);
        }
    }
}
