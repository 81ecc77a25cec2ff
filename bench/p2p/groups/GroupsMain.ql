// One member of a group of players on a rendezvous server, for the group
// benchmark: the query of the content's URL gives the role ("s" sends, "r"
// receives), the member's number, the number of receivers, the server's
// port and the group. Receivers post "here N" each second until the sender
// has heard every one and posted "go". The sender then posts one timed
// message every 200 ms, each carrying its send time, and each receiver
// traces how long it took to arrive; then it posts a burst of messages as
// fast as script can and each receiver traces how many of them came, how
// many posts came without their message, and when the last came. A
// receiver ends once it holds every timed post and the whole burst (or 10 s
// after the sender's "end"): a timed post is long enough to go by
// announcement and fetch, so the burst's short posts, which go whole,
// overtake the last timed ones.
// The clock is the wall clock, which the processes on one machine share.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.events.TimerEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetGroup;
    import vantel.utils.Timer;
    import vantel.utils.setTimeout;

    public class Main extends Sprite {
        private static const TIMED: int = 20;
        private static const BURST: int = 2000;
        private static const BATCH: int = 100;
        private var p: Object = {};
        private var nc: NetConnection = new NetConnection();
        private var group: NetGroup;
        private var here: Object = {};
        private var hereCount: int = 0;
        private var started: Boolean = false;
        private var go: Boolean = false;
        private var timer: Timer = new Timer(1000);
        private var step: int = 0;
        private var burstStart: Number = 0;
        private var burstSeen: int = 0;
        private var posts: int = 0;
        private var ended: Boolean = false;
        private var lastBurst: Number = 0;
        private var empty: int = 0;
        private var timedSeen: Object = {};
        private var timedCount: int = 0;
        private var finished: Boolean = false;

        private static function now(): Number {
            return new Date().time;
        }

        public function Main() {
            for each (var pair: String in loaderInfo.url.split("?")[1].split("&"))
                p[pair.split("=")[0]] = pair.split("=")[1];
            nc.addEventListener(NetStatusEvent.NET_STATUS, onConnection);
            nc.connect("rtmfp://127.0.0.1:" + p.port + "/app");
        }

        private function onConnection(e: NetStatusEvent): void {
            if (e.info.code == "NetConnection.Connect.Success") {
                group = new NetGroup(nc, p.group);
                group.addEventListener(NetStatusEvent.NET_STATUS, onGroup);
            } else if (e.info.code == "NetGroup.Connect.Success") {
                // The connection hears of the join.
                if (p.role == "r") {
                    timer.addEventListener(TimerEvent.TIMER, announce);
                    timer.start();
                }
            } else if (e.info.code == "NetConnection.Connect.Failed") {
                trace("failed " + e.info.code);
            }
        }

        private function onGroup(e: NetStatusEvent): void {
            var info: Object = e.info;
            if (info.code == "NetGroup.Posting.Notify") {
                if (p.role == "s") heard(String(info.message));
                else received(String(info.message));
            }
        }

        // ---- The receivers

        private function announce(e: TimerEvent): void {
            if (go) {
                timer.stop();
                return;
            }
            group.post("here " + p.id + " " + (++posts));
        }

        private function received(message: String): void {
            var words: Array = message.split(" ");
            if (words[0] == "go") {
                go = true;
            } else if (words[0] == "timed") {
                trace("timed " + words[1] + " " + (now() - Number(words[2])));
                if (!timedSeen[words[1]]) {
                    timedSeen[words[1]] = true;
                    ++timedCount;
                }
                if (complete()) finish();
            } else if (words[0] == "burst") {
                lastBurst = now();
                ++burstSeen;
                if (complete()) finish();
            } else if (message == "") {
                ++empty;
            } else if (words[0] == "end") {
                // The last of the burst and of the timed posts may still
                // come after it.
                ended = true;
                if (complete()) finish();
                else setTimeout(finish, 10000);
            }
        }

        private function complete(): Boolean {
            return ended && burstSeen == BURST && timedCount == TIMED;
        }

        private function finish(): void {
            if (finished) return;
            finished = true;
            trace("burst seen " + burstSeen + " " + empty + " " + lastBurst);
            trace("done");
            nc.close();
        }

        // ---- The sender

        private function heard(message: String): void {
            var words: Array = message.split(" ");
            if (words[0] != "here" || here[words[1]]) return;
            here[words[1]] = true;
            if (++hereCount < int(p.count) || started) return;
            started = true;
            trace("all here " + hereCount);
            group.post("go");
            timer.delay = 200;
            timer.addEventListener(TimerEvent.TIMER, sendStep);
            timer.start();
        }

        private function sendStep(e: TimerEvent): void {
            ++step;
            if (step <= TIMED) {
                group.post("timed " + step + " " + now());
            } else if (step == TIMED + 1) {
                // The burst, in batches that let the network run between.
                timer.delay = 10;
                burstStart = now();
                trace("burst start " + burstStart);
            }
            if (step > TIMED) {
                var first: int = (step - TIMED - 1) * BATCH;
                for (var i: int = first; i < first + BATCH && i < BURST; ++i) group.post("burst " + i);
                if (first + BATCH >= BURST) {
                    trace("burst posted " + now());
                    timer.stop();
                    // The receivers end on this one.
                    group.post("end");
                    trace("done");
                }
            }
        }
    }
}
