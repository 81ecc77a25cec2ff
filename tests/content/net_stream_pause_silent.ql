// Content of version 11 pausing a local file (the four seconds of Spark
// video and tone of net_stream_pause): the pause, told twice, and the
// resume by togglePause post no notice at all, yet the time and the shown
// frames hold while paused and the sound leaves the mix; resumed, the file
// plays on from the held time to its end.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.media.SoundMixer;
    import vantel.media.Video;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var ns: NetStream;
        private var frames: int = 0;
        private var phase: String = "play";
        private var at: int = 0;
        private var heldTime: Number = -1;
        private var heldFrames: int = -1;
        private var heldEvery: Boolean = true;
        private var silentWhilePaused: Boolean = true;
        private var heardBefore: Boolean = false;
        private var resumedFrom: Number = -1;

        public function Main() {
            var video: Video = new Video(160, 120);
            addChild(video);
            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            ns = new NetStream(nc);
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                var code: String = e.info.code;
                if (code.indexOf("NetStream.Buffer.") == 0 || code == "NetStream.Video.DimensionChange") return;
                trace(code + " in " + phase);
                if (code == "NetStream.Play.Stop") {
                    trace("paused: the time and pictures held " + heldEvery + ", no sound " + silentWhilePaused +
                          ", sound before " + heardBefore);
                    trace("resumed from the held time " + (resumedFrom >= heldTime && resumedFrom < heldTime + 0.1) +
                          ", at the end: time 3.994 " + (Math.abs(ns.time - 3.994) < 0.0005));
                    trace("done");
                }
            });
            video.attachNetStream(ns);
            ns.client = {onMetaData: function(info: Object): void {}};
            ns.play("net_stream_pause.qvd");
            addEventListener(Event.ENTER_FRAME, follow);
        }

        private function heard(): Boolean {
            var spectrum: ByteArray = new ByteArray();
            SoundMixer.computeSpectrum(spectrum);
            while (spectrum.bytesAvailable >= 4)
                if (spectrum.readFloat() != 0) return true;
            return false;
        }

        private function follow(e: Event): void {
            ++frames;
            var t: Number = ns.time;
            var since: int = frames - at;
            if (phase == "play" && t >= 0.3) heardBefore = heardBefore || heard();
            if (phase == "play" && t >= 0.6) {
                phase = "paused";
                at = frames;
                ns.pause();
                ns.pause();
                heldTime = ns.time;
                heldFrames = ns.decodedFrames;
            } else if (phase == "paused") {
                if (t != heldTime || ns.decodedFrames != heldFrames) heldEvery = false;
                if (since > 10 && heard()) silentWhilePaused = false;
                if (since == 30) {
                    phase = "resumed";
                    at = frames;
                    ns.togglePause();
                }
            } else if (phase == "resumed" && frames - at == 1) {
                resumedFrom = t;
            }
        }
    }
}
