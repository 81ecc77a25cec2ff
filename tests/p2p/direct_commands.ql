// What a direct publisher answers a peer, between two players on a
// rendezvous server (roles and the server's port in the URL's query, as in
// direct_stream). "a" publishes "x" for direct connections and takes one
// peer stream at most (maxPeerConnections 1); its onPeerConnect refuses the
// first subscriber that asks and takes the next. "b" plays "x" from "a" on
// one stream, each step once the last one's answer came: from 0 s (a
// direct publisher serves live streams only), then twice from the live
// point (refused, then taken), then pauses and resumes; then asks for a
// second stream, which "a" refuses as one too many, and closes. "a" traces
// its connection's unattached peer streams and its own subscribers at each
// turn.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.events.TimerEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.utils.Timer;

    public class Main extends Sprite {
        private var role: String;
        private var p: Object = {};
        private var nc: NetConnection = new NetConnection();
        private var ns: NetStream;
        private var second: NetStream;
        private var timer: Timer = new Timer(20);
        private var sent: int = 0;
        private var asked: int = 0;
        private var subscriber: NetStream;
        private var plays: int = 0;
        private var starts: int = 0;
        private var finished: Boolean = false;

        private function say(line: String): void {
            trace(role + " " + line);
        }

        // The connection's unattached peer streams and the publisher's
        // subscribers, each with whether it is the one that asked.
        private function lists(): String {
            var free: Array = nc.unconnectedPeerStreams;
            var held: Array = ns.peerStreams;
            return "unattached " + free.length + (free.length ? " " + (free[0] == subscriber) : "") +
                ", subscribers " + held.length + (held.length ? " " + (held[0] == subscriber) : "");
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
                if (role == "a") {
                    nc.maxPeerConnections = 1;
                    ns = new NetStream(nc, NetStream.DIRECT_CONNECTIONS);
                    ns.addEventListener(NetStatusEvent.NET_STATUS, onStream);
                    say("peer " + nc.nearID);
                    ns.client = {onPeerConnect: function(asking: NetStream): Boolean {
                        subscriber = asking;
                        ++asked;
                        say("onPeerConnect " + asked + ": " + lists());
                        return asked > 1;
                    }};
                    ns.publish("x");
                } else {
                    ns = new NetStream(nc, p.peer);
                    ns.addEventListener(NetStatusEvent.NET_STATUS, onStream);
                    ns.client = {onText: function(text: String): void {}};
                    ns.play("x", 0);
                }
            } else if (code == "NetStream.Connect.Success") {
                // The player's streams reached the peer; the publisher's
                // subscriber came (its order against the play is not fixed).
                if (role == "b") say("stream " + (e.info.stream == ns ? 1 : 2) + " reached the peer");
            } else if (code == "NetStream.Connect.Closed") {
                if (role == "a") {
                    say("the subscriber went: " + lists());
                    finish();
                } else {
                    say("stream " + (e.info.stream == ns ? 1 : 2) + " ended by the peer");
                    if (e.info.stream == second) finish();
                }
            } else if (code != "NetConnection.Connect.Closed") {
                say(code);
            }
        }

        private function onStream(e: NetStatusEvent): void {
            var code: String = e.info.code;
            if (code.indexOf("NetStream.Buffer.") == 0) return;
            say(code + (e.info.description ? " " + e.info.description : ""));
            if (role == "a") {
                if (code == "NetStream.Publish.Start") timer.start();
                if (code == "NetStream.Play.Start") say(lists());
                return;
            }
            if (code == "NetConnection.Call.BadValue" || code == "NetStream.Play.Failed") {
                ns.play("x");
            } else if (code == "NetStream.Play.Start") {
                ++starts;
                if (starts == 1) {
                    ns.togglePause();
                } else if (starts == 2) {
                    second = new NetStream(nc, p.peer);
                    second.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                        say("2 " + e.info.code);
                    });
                    second.play("x");
                }
            } else if (code == "NetStream.Pause.Notify") {
                ns.togglePause();
            }
        }

        private function finish(): void {
            if (finished) return;
            finished = true;
            timer.stop();
            ns.close();
            // The stream's close reaches the peer before the session goes.
            var later: Timer = new Timer(500, 1);
            later.addEventListener(TimerEvent.TIMER, function(e: TimerEvent): void {
                nc.close();
                say("done");
            });
            later.start();
        }
    }
}
