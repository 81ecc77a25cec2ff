// One member of a group of two players on a rendezvous server: the query of
// the content's URL gives the role ("a" or "b"), the server's port and the
// group.
// Each joins, and once the other is its neighbour posts a message (twice:
// one id), routes one to the other's group address and one to its own, and
// sends one to every neighbour; "b" fetches the objects "a" has, one of
// which "a" refuses. What arrives is traced, sorted, once all has come; then
// "b" leaves, and "a" waits for the neighbour to go before closing its group.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetGroup;

    public class Main extends Sprite {
        private var role: String;
        private var nc: NetConnection = new NetConnection();
        private var group: NetGroup;
        private var neighbor: String;
        private var received: Array = [];

        private static function hex64(text: String): String {
            return /^[0-9a-f]{64}$/.test(text) ? "hex64" : "not hex64: " + text;
        }

        private function say(line: String): void {
            trace(role + " " + line);
        }

        public function Main() {
            var p: Object = {};
            for each (var pair: String in loaderInfo.url.split("?")[1].split("&"))
                p[pair.split("=")[0]] = pair.split("=")[1];
            role = p.role;
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                var code: String = e.info.code;
                if (code == "NetConnection.Connect.Success") {
                    say("connected " + nc.protocol);
                    group = new NetGroup(nc, p.group);
                    group.addEventListener(NetStatusEvent.NET_STATUS, onGroup);
                } else if (code.indexOf("NetConnection.") == 0) {
                    say(code);
                } else if (code.indexOf("NetGroup.Connect.") == 0) {
                    say(code + " " + e.info.level + " group " + (e.info.group == group));
                    if (code == "NetGroup.Connect.Closed") {
                        nc.close();
                        say("done");
                    }
                }
            });
            nc.connect("rtmfp://127.0.0.1:" + p.port + "/app");
        }

        private function onGroup(e: NetStatusEvent): void {
            var info: Object = e.info;
            if (info.code == "NetGroup.Neighbor.Connect") {
                neighbor = info.peerID;
                say("neighbour " + hex64(info.peerID) + ", its group address " +
                    (info.neighbor == group.convertPeerIDToGroupAddress(info.peerID)) + ", count " +
                    group.neighborCount);
                var id: String = group.post("posted by " + role);
                say("posted " + hex64(id) + ", again the same id " + (group.post("posted by " + role) == id));
                say("sendToNearest " + group.sendToNearest({from: role, how: "nearest"},
                                                          group.convertPeerIDToGroupAddress(neighbor)));
                say("sendToAllNeighbors " + group.sendToAllNeighbors("all from " + role));
                // Nearest to its own address, this member takes it itself.
                say("sendToNearest itself " + group.sendToNearest("self from " + role,
                                                                 group.convertPeerIDToGroupAddress(nc.nearID)));
                say("sendToNeighbor unknown mode " + group.sendToNeighbor("x", "sideways"));
                // "a" has objects 0 to 3 and "b" wants them; "a" refuses 2.
                if (role == "a")
                    group.addHaveObjects(0, 3);
                else
                    group.addWantObjects(0, 3);
            } else if (info.code == "NetGroup.Posting.Notify") {
                arrived("Posting.Notify " + info.message + " " + info.messageID);
            } else if (info.code == "NetGroup.SendTo.Notify") {
                var text: String = info.message is String ? info.message : info.message.how + " from " +
                                                                           info.message.from;
                var from: String = info.from == group.convertPeerIDToGroupAddress(neighbor) ? "the neighbour" :
                    info.from == group.convertPeerIDToGroupAddress(nc.nearID) ? "itself" : "unknown " + info.from;
                arrived("SendTo.Notify " + text + " fromLocal " + info.fromLocal + " from " + from);
            } else if (info.code == "NetGroup.Replication.Request") {
                arrived("Replication.Request " + info.index);
                if (info.index == 2)
                    group.denyRequestedObject(info.requestID);
                else
                    group.writeRequestedObject(info.requestID, {index: info.index, text: "object " + info.index});
            } else if (info.code == "NetGroup.Replication.Fetch.SendNotify" ||
                       info.code == "NetGroup.Replication.Fetch.Failed") {
                arrived(info.code.substr(21) + " " + info.index);
            } else if (info.code == "NetGroup.Replication.Fetch.Result") {
                arrived("Fetch.Result " + info.index + " " + info.object.text + " " + (info.object.index == info.index));
            } else if (info.code == "NetGroup.Neighbor.Disconnect") {
                say("neighbour gone, the same " + (info.peerID == neighbor) + ", count " + group.neighborCount);
                group.close();
            }
        }

        private function arrived(line: String): void {
            // A refused object may be asked for again: each line once.
            if (received.indexOf(line) >= 0) return;
            received.push(line);
            if (received.length != (role == "a" ? 8 : 12)) return;
            received.sort();
            for each (var r: String in received) say("received " + r);
            if (role == "b") {
                nc.close();
                say("done");
            }
        }
    }
}
