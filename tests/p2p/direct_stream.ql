// Two players on a rendezvous server, one stream straight between them:
// the query of the content's URL gives the role ("a" or "b"), the server's
// port and, for "b", the peer id "a" traced.
// "a" publishes "x" on a NetStream for direct connections and, once a peer
// plays it, sends numbered texts on it; "b" plays "x" from "a" by its peer
// id and traces the stream's events and whether the texts came in order:
// the first five, then (with "stop the server" said in between, on which
// the driver stops the server) fifty more. "b" then closes; "a" hears its
// subscriber go and closes too. "a" lets script read the stream's
// pictures, which "b" is told as it starts.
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
        private var timer: Timer = new Timer(20);
        private var sent: int = 0;
        private var texts: Array = [];
        private var inOrder: Boolean = true;
        private var finished: Boolean = false;
        private var subscribed: Boolean = false;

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
                ns = new NetStream(nc, role == "a" ? NetStream.DIRECT_CONNECTIONS : p.peer);
                ns.addEventListener(NetStatusEvent.NET_STATUS, onStream);
                if (role == "a") {
                    say("peer " + nc.nearID);
                    // Script grants the subscribers its pictures, not its
                    // sound; a stream through the server has no such grant.
                    ns.videoSampleAccess = true;
                    say("sample access " + ns.audioSampleAccess + " " + ns.videoSampleAccess);
                    try {
                        new NetStream(nc).videoSampleAccess = true;
                    } catch (error: ArgumentError) {
                        say("server stream " + error.errorID);
                    }
                    ns.client = {onPeerConnect: function(subscriber: *): Boolean {
                        say("onPeerConnect " + (subscriber is NetStream) + " " + (subscriber != ns));
                        return true;
                    }};
                    ns.publish("x");
                } else {
                    ns.client = {onText: onText};
                    ns.play("x");
                }
            } else if (code == "NetStream.Connect.Success") {
                // Its order against the subscriber's play is not fixed.
                subscribed = e.info.stream != ns;
            } else if (code == "NetStream.Connect.Closed") {
                say("subscriber came " + subscribed + ", went " + (e.info.stream != ns));
                if (role == "a") finish();
            } else if (code != "NetConnection.Connect.Closed") {
                say(code);
            }
        }

        private function onStream(e: NetStatusEvent): void {
            var code: String = e.info.code;
            // The buffer's reports depend on the timing.
            if (code.indexOf("NetStream.Buffer.") == 0) return;
            say(code + (e.info.description ? " " + e.info.description : ""));
            if (code == "NetStream.Play.PublishNotify" || code == "NetStream.Publish.Start") {
                if (role == "a") timer.start();
            }
        }

        private function onText(text: String): void {
            var n: int = int(text.split(" ")[1]);
            if (texts.length > 0 && n != texts[texts.length - 1] + 1) inOrder = false;
            texts.push(n);
            if (texts.length == 5) {
                say("five texts in order " + inOrder);
                say("stop the server");
            } else if (texts.length == 55) {
                say("fifty more in order " + inOrder);
                finish();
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
