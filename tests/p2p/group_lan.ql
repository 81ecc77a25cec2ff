// One member of a group of two players without a server: a serverless
// "rtmfp:" connection and a group with an IP multicast address and member
// updates, so that the two find each other through their announcements.
// The query of the content's URL gives the role ("a" or "b") and the group.
// Once the other is its neighbour each posts a message; each traces the
// other's post and, a second later (so that its own has gone out), leaves.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetGroup;
    import vantel.utils.setTimeout;

    public class Main extends Sprite {
        private var role: String;
        private var nc: NetConnection = new NetConnection();
        private var group: NetGroup;
        private var finished: Boolean = false;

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
                    say("connected, far id " + (nc.farID == null || nc.farID == "" ? "none" : nc.farID));
                    group = new NetGroup(nc, p.group);
                    group.addEventListener(NetStatusEvent.NET_STATUS, onGroup);
                } else if (code == "NetGroup.Connect.Success") {
                    say(code);
                }
            });
            nc.connect("rtmfp:");
        }

        private function onGroup(e: NetStatusEvent): void {
            var info: Object = e.info;
            if (info.code == "NetGroup.Neighbor.Connect") {
                say("neighbour " + /^[0-9a-f]{64}$/.test(info.peerID));
                group.post("posted by " + role);
            } else if (info.code == "NetGroup.Posting.Notify" && !finished) {
                finished = true;
                say("received " + info.message);
                setTimeout(function(): void {
                    group.close();
                    nc.close();
                    say("done");
                }, 1000);
            }
        }
    }
}
