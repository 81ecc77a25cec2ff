// Two players on a rendezvous server, a stream with sound straight between
// them: "a" publishes "x" for direct connections and attaches the
// microphone of the audio input stand-in once a peer plays it; "b" plays it
// from "a" by its peer id and, four seconds after the first sound (later
// while no sound came since the third), reads the stream's info: the round trip is that of the players' session, and
// the audio loss is the share of sound messages the flow gave up ("a" sends
// its sound unreliably). None is given up on a clean link. Through the relay the link is also cut for two
// seconds half a second after the first sound: what the publisher could not
// start sending within a second of writing it is given up and counted, and
// the sound comes again once the link is back.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.events.TimerEvent;
    import vantel.media.Microphone;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.net.NetStreamInfo;
    import vantel.utils.Timer;

    public class Main extends Sprite {
        private var role: String;
        private var p: Object = {};
        private var nc: NetConnection = new NetConnection();
        private var ns: NetStream;
        private var timer: Timer = new Timer(250);
        private var polls: int = 0;
        private var soundSince: int = -1;
        private var bytesAtThree: Number = 0;
        private var comesAgain: int = -1;

        private function say(line: String): void {
            trace(role + " " + line);
        }

        public function Main() {
            for each (var pair: String in loaderInfo.url.split("?")[1].split("&"))
                p[pair.split("=")[0]] = pair.split("=")[1];
            role = p.role;
            timer.addEventListener(TimerEvent.TIMER, measure);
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
                    ns.client = {onPeerConnect: function(subscriber: *): Boolean { return true; }};
                    // Sound a second late is worth nothing: it may be given up.
                    ns.audioReliable = false;
                    ns.publish("x");
                } else {
                    ns.play("x");
                }
            } else if (code == "NetStream.Connect.Success" && role == "a" && e.info.stream != ns) {
                // The sound starts once the subscriber is there.
                say("subscriber came");
                var microphone: Microphone = Microphone.getMicrophone();
                microphone.setSilenceLevel(0);
                ns.attachAudio(microphone);
            } else if (code == "NetStream.Connect.Closed") {
                if (role == "a") {
                    say("subscriber went");
                    finish();
                }
            }
        }

        private function onStream(e: NetStatusEvent): void {
            if (role == "b" && e.info.code == "NetStream.Play.Start") {
                say("playing");
                timer.start();
            }
        }

        // Four seconds after the first sound (or thirty without any), and a
        // second after the sound comes again past the third: after a cut of
        // the link it comes once the publisher's next retransmission gets
        // through, which the session's backed-off timer puts up to several
        // seconds after the link is back (later on a busy machine, whose
        // round trips vary more); fifteen seconds at most.
        private function measure(e: TimerEvent): void {
            var info: NetStreamInfo = ns.info;
            ++polls;
            if (soundSince < 0 && info.audioByteCount > 0) {
                soundSince = polls;
                say("first sound");
            }
            if (soundSince >= 0 && polls == soundSince + 12) bytesAtThree = info.audioByteCount;
            if (soundSince >= 0 && polls > soundSince + 12 && comesAgain < 0 && info.audioByteCount > bytesAtThree)
                comesAgain = polls;
            if (soundSince < 0) {
                if (polls < 120) return;
            } else if (comesAgain < 0 ? polls < soundSince + 60 : polls < Math.max(soundSince + 16, comesAgain + 4)) {
                return;
            }
            timer.stop();
            var loss: Number = info.audioLossRate;
            say("sound came " + (info.audioByteCount > 0));
            say("sound still comes " + (info.audioByteCount > bytesAtThree));
            // On loopback the round trip is a millisecond or so, not the
            // session's 200 ms starting guess; through the relay it is at
            // least its two 50 ms waits.
            var rtt: Number = info.SRTT;
            say("round trip " + (rtt > 0 && rtt < 100 ? "under 100 ms" : rtt >= 100 ? "100 ms or more" : String(rtt)));
            // The outage gives up about a second of sound of the four, weighed
            // over the flow's five-second window with the good time before.
            say("audio loss " + (loss == 0 ? "0" : loss >= 0.1 && loss <= 0.6 ? "between 0.1 and 0.6" : String(loss)));
            finish();
        }

        private function finish(): void {
            ns.close();
            nc.close();
            say("done");
        }
    }
}
