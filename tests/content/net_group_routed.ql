// Three members of one group, each on a connection of its own to the case's
// rendezvous server, each in the receive mode "nearest", meet as neighbours
// of each other. Then "a" routes a message to "c"'s exact address, and one
// to the address next to "c"'s. A message that arrives from
// a neighbour is marked fromLocal false, however near this member is: the
// routed bytes name no destination, so the member does as content does and
// routes it on towards the address the message carries; being the nearest
// member itself, it hears it again, now fromLocal true, and stops there.
// No other member hears anything.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.events.TimerEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetGroup;
    import vantel.utils.Timer;

    public class Main extends Sprite {
        private static const GROUP: String = "G:010001020103010c";
        private static const NAMES: Array = ["a", "b", "c"];
        private var port: String;
        private var connections: Array = [];
        private var groups: Array = [];
        private var ready: Boolean = false;
        private var steps: Array;

        private function addressOf(i: int): String {
            return groups[i].convertPeerIDToGroupAddress(connections[i].nearID);
        }

        private function nameOf(address: String): String {
            for (var i: int = 0; i < 3; ++i)
                if (address == addressOf(i)) return NAMES[i];
            return "another member";
        }

        // The address one past the given one, on the ring.
        private static function next(address: String): String {
            const digits: String = "0123456789abcdef";
            var out: String = "";
            var carry: int = 1;
            for (var i: int = address.length - 1; i >= 0; --i) {
                var d: int = digits.indexOf(address.charAt(i)) + carry;
                carry = d >> 4;
                out = digits.charAt(d & 15) + out;
            }
            return out;
        }

        public function Main() {
            port = loaderInfo.url.split("/")[2].split(":")[1];
            for (var i: int = 0; i < 3; ++i) join(i);
            steps = [
                function(): void {
                    trace("a sends to c's address: " + groups[0].sendToNearest({text: "exact", to: addressOf(2)},
                                                                              addressOf(2)));
                },
                function(): void {
                    var near: String = next(addressOf(2));
                    trace("a sends next to c's address: " + groups[0].sendToNearest({text: "near", to: near}, near));
                },
                function(): void {
                    for each (var nc: NetConnection in connections) nc.close();
                    trace("done");
                }
            ];
        }

        private function join(i: int): void {
            var nc: NetConnection = new NetConnection();
            connections[i] = nc;
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                if (e.info.code == "NetConnection.Connect.Success") {
                    var group: NetGroup = new NetGroup(nc, GROUP);
                    groups[i] = group;
                    group.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                        onGroup(i, e.info);
                    });
                } else if (e.info.code == "NetGroup.Connect.Success") {
                    groups[i].receiveMode = "nearest";
                } else if (e.info.code != "NetConnection.Connect.Closed" &&
                           e.info.code.indexOf("NetGroup.") != 0) {
                    trace(NAMES[i] + " " + e.info.code);
                }
            });
            nc.connect("rtmfp://127.0.0.1:" + port + "/app");
        }

        private function onGroup(i: int, info: Object): void {
            if (info.code == "NetGroup.Neighbor.Connect") {
                if (ready || groups.length < 3) return;
                for each (var g: NetGroup in groups)
                    if (!g || g.neighborCount < 2) return;
                ready = true;
                trace("every member has the other two as neighbours");
                step();
            } else if (info.code == "NetGroup.SendTo.Notify") {
                var me: String = NAMES[i];
                trace(me + " hears \"" + info.message.text + "\" from " + nameOf(info.from) + ", fromLocal " +
                      info.fromLocal);
                if (!info.fromLocal) {
                    trace(me + " routes it on: " + groups[i].sendToNearest(info.message, info.message.to));
                    return;
                }
                trace(me + " keeps it");
                // Whatever else would come has time to.
                var later: Timer = new Timer(300, 1);
                later.addEventListener(TimerEvent.TIMER, function(e: TimerEvent): void { step(); });
                later.start();
            }
        }

        private function step(): void {
            if (steps.length) steps.shift()();
        }
    }
}
