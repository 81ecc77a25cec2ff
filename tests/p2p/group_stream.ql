// One member of a group of two players on a rendezvous server, with a
// multicast stream: the query of the content's URL gives the role ("a" or
// "b"), the server's port and the group.
// Both join the group and open a NetStream on it. "a" publishes "live" and,
// once "b" is its neighbour, sends numbered texts on it until "b" posts that
// it has them; "b" drops a second NetGroup of the group to the collector,
// plays "live" and traces what reached it: the stream's
// and the group's events, and the first texts in order. "a" closes once
// it has the post, "b" once "a" has gone. Both read the stream's multicast
// figures: what "b" took from its neighbour, what "a" gave it.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.events.TimerEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetGroup;
    import vantel.net.NetStream;
    import vantel.system.System;
    import vantel.utils.Timer;

    public class Main extends Sprite {
        private var role: String;
        private var p: Object = {};
        private var nc: NetConnection = new NetConnection();
        private var group: NetGroup;
        private var ns: NetStream;
        private var timer: Timer = new Timer(50);
        private var sent: int = 0;
        private var texts: Array = [];
        private var seen: Object = {};
        private var finished: Boolean = false;

        private function say(line: String): void {
            trace(role + " " + line);
        }

        public function Main() {
            for each (var pair: String in loaderInfo.url.split("?")[1].split("&"))
                p[pair.split("=")[0]] = pair.split("=")[1];
            role = p.role;
            timer.addEventListener(TimerEvent.TIMER, function(e: TimerEvent): void {
                ns.send("onText", "text " + sent);
                ++sent;
            });
            nc.addEventListener(NetStatusEvent.NET_STATUS, onConnection);
            nc.connect("rtmfp://127.0.0.1:" + p.port + "/app");
        }

        private function onConnection(e: NetStatusEvent): void {
            var code: String = e.info.code;
            if (code == "NetConnection.Connect.Success") {
                say("connected");
                group = new NetGroup(nc, p.group);
                group.addEventListener(NetStatusEvent.NET_STATUS, onGroup);
            } else if (code == "NetStream.Connect.Success") {
                say(code + " stream " + (e.info.stream == ns));
                if (role == "a") {
                    ns.publish("live");
                    timer.start();
                } else {
                    // A second handle on the group that is collected while
                    // the group's events still come.
                    new NetGroup(nc, p.group);
                    System.gc();
                    ns.bufferTime = 0.1;
                    ns.client = {onText: onText};
                    ns.play("live");
                }
            } else if (code.indexOf("NetGroup.") == 0 && e.info.group != group) {
                // The dropped group's.
            } else if (code != "NetConnection.Connect.Closed") {
                say(code);
            }
        }

        private function onStream(e: NetStatusEvent): void {
            var code: String = e.info.code;
            if (code == "NetStream.MulticastStream.Reset") {
                mark("stream reset");
                return;
            }
            // The buffer's reports depend on the timing.
            if (code.indexOf("NetStream.Buffer.") == 0) return;
            say(code + (e.info.description ? " " + e.info.description : ""));
        }

        private function onGroup(e: NetStatusEvent): void {
            var info: Object = e.info;
            if (info.code == "NetGroup.Neighbor.Connect") {
                say("neighbour");
                ns = new NetStream(nc, p.group);
                ns.addEventListener(NetStatusEvent.NET_STATUS, onStream);
            } else if (info.code == "NetGroup.MulticastStream.PublishNotify") {
                mark("PublishNotify " + info.name);
            } else if (info.code == "NetGroup.Neighbor.Disconnect" && role == "b") {
                say("neighbour gone");
                finish();
            } else if (info.code == "NetGroup.Posting.Notify" && role == "a") {
                timer.stop();
                say("posted to it: " + info.message + ", sent more than 2 " + (sent > 2));
                var given: Object = ns.multicastInfo;
                say("gave fragments " + (given.fragmentsPushedToPeers + given.fragmentsRequestedByPeers >= 3) +
                    ", bytes " + (given.bytesPushedToPeers + given.bytesRequestedByPeers > 0) +
                    ", took none " + (given.fragmentsPushedFromPeers + given.fragmentsRequestedFromPeers == 0));
                finish();
            }
        }

        // Events whose order against the texts is not fixed: each once.
        private function mark(what: String): void {
            seen[what] = true;
        }

        private function onText(text: String): void {
            if (texts.length >= 3) return;
            texts.push(int(text.split(" ")[1]));
            if (texts.length < 3) return;
            say("texts in order " + (texts[1] == texts[0] + 1 && texts[2] == texts[1] + 1));
            for each (var what: String in ["PublishNotify live", "stream reset"])
                say(what + " " + (seen[what] == true));
            var taken: Object = ns.multicastInfo;
            say("took fragments " + (taken.fragmentsPushedFromPeers + taken.fragmentsRequestedFromPeers >= 3) +
                ", bytes " + (taken.bytesPushedFromPeers + taken.bytesRequestedFromPeers > 0) +
                ", gave none " + (taken.fragmentsPushedToPeers + taken.fragmentsRequestedByPeers == 0));
            say("posted " + (group.post("b has the stream") != null));
        }

        private function finish(): void {
            if (finished) return;
            finished = true;
            ns.close();
            nc.close();
            say("done");
        }
    }
}
