// Routed messages of a NetGroup alone in its group come back to it (it is
// the nearest member to any address), enough of them that collections run
// while their events are built: each event's message and sender are built
// one after the other and each must outlive the building of the next.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetGroup;

    public class Main extends Sprite {
        private var nc: NetConnection = new NetConnection();
        private var group: NetGroup;
        private static const COUNT: int = 600;
        private var heard: int = 0;
        private var intact: int = 0;

        public function Main() {
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                if (e.info.code == "NetConnection.Connect.Success") {
                    group = new NetGroup(nc, "G:0100");
                    group.addEventListener(NetStatusEvent.NET_STATUS, onGroup);
                } else if (e.info.code == "NetGroup.Connect.Success") {
                    var to: String = group.convertPeerIDToGroupAddress(nc.nearID);
                    var sent: int = 0;
                    for (var i: int = 0; i < COUNT; ++i)
                        if (group.sendToNearest({text: "message " + i, n: i}, to) == "sent") ++sent;
                    trace("sent " + sent);
                }
            });
            nc.connect("rtmfp:");
        }

        private function onGroup(e: NetStatusEvent): void {
            var info: Object = e.info;
            if (info.code != "NetGroup.SendTo.Notify") return;
            var message: Object = info.message;
            if (message && message.text == "message " + message.n && info.from.length == 64 && info.fromLocal)
                ++intact;
            if (++heard == COUNT) trace("heard " + heard + ", intact " + intact);
        }
    }
}
