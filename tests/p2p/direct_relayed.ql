// A stream straight between two players that cannot reach each other, only
// the server and a relay (roles, the server's host and port and, for "b",
// "a"'s peer id in the URL's query). "a" publishes "x" for direct
// connections and sends numbered data messages on it once a peer plays it;
// "b" plays "x" from "a" by its peer id, takes twenty messages, pauses and
// resumes (commands to "a", answered by its status events), takes twenty
// more and closes; "a" hears its subscriber go and closes too. Each closes
// its connection a moment before saying "done", so that its relay hears
// the allocation end.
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
        private var starts: int = 0;

        private function say(line: String): void {
            trace(role + " " + line);
        }

        public function Main() {
            for each (var pair: String in loaderInfo.url.split("?")[1].split("&"))
                p[pair.split("=")[0]] = pair.split("=")[1];
            role = p.role;
            timer.addEventListener(TimerEvent.TIMER, function(e: TimerEvent): void {
                ns.send("onData", "text " + sent, sent);
                ++sent;
            });
            nc.addEventListener(NetStatusEvent.NET_STATUS, onConnection);
            nc.connect("rtmfp://" + p.host + ":" + p.port + "/app");
        }

        private function onConnection(e: NetStatusEvent): void {
            var code: String = e.info.code;
            if (code == "NetConnection.Connect.Success") {
                say("connected");
                ns = new NetStream(nc, role == "a" ? NetStream.DIRECT_CONNECTIONS : p.peer);
                ns.addEventListener(NetStatusEvent.NET_STATUS, onStream);
                if (role == "a") {
                    say("peer " + nc.nearID);
                    ns.client = {onPeerConnect: function(subscriber: *): Boolean {
                        say("onPeerConnect " + (subscriber is NetStream) + " " + (subscriber != ns));
                        return true;
                    }};
                    ns.publish("x");
                } else {
                    ns.client = {onData: onData};
                    ns.play("x");
                }
            } else if (code == "NetStream.Connect.Success") {
                // Its order against the subscriber's play is not fixed.
                if (role == "a") subscribed = e.info.stream != ns;
                else say("the stream reached the peer " + (e.info.stream == ns));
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
            if (role == "a") {
                if (code == "NetStream.Publish.Start") timer.start();
                return;
            }
            if (code == "NetStream.Play.Start") ++starts;
            else if (code == "NetStream.Pause.Notify") ns.togglePause();
        }

        // The text and the number must agree, each one more than the last
        // (the messages between the pause and the resume are not played).
        private function onData(text: String, n: int): void {
            if (text != "text " + n || (texts.length > 0 && starts == 1 && n != texts[texts.length - 1] + 1))
                inOrder = false;
            if (texts.length > 0 && n <= texts[texts.length - 1]) inOrder = false;
            texts.push(n);
            if (texts.length == 20) {
                say("twenty messages in order " + inOrder);
                ns.togglePause();
            } else if (texts.length > 20 && starts == 2) {
                if (texts.length == 40 || !inOrder) {
                    say("twenty more in order " + inOrder);
                    finish();
                }
            }
        }

        private function finish(): void {
            if (finished) return;
            finished = true;
            timer.stop();
            ns.close();
            // The stream's close reaches the peer before the session goes,
            // and the relay hears the allocation end before the player goes.
            var later: Timer = new Timer(500, 1);
            later.addEventListener(TimerEvent.TIMER, function(e: TimerEvent): void {
                nc.close();
                var last: Timer = new Timer(300, 1);
                last.addEventListener(TimerEvent.TIMER, function(e: TimerEvent): void {
                    say("done");
                });
                last.start();
            });
            later.start();
        }
    }
}
