// A local file made by ffmpeg (four seconds of Spark video at 10 frames a
// second, a key frame every half second, and an 11.025 kHz tone) played by
// name in a Video. At 0.6 s it pauses (twice: the second is told again and
// changes nothing): its time and shown frames hold and its sound leaves
// the mix; resumed by togglePause, it plays on from where it was. Its sound transform's
// volume 0 silences it while it plays, 1 brings it back. At 2 s it seeks
// back to the key frame at 1 s: the seek is told as it starts and once the
// picture at 1 s shows, and the file plays on from there, each of its 30
// pictures from 1 s to 3.9 s shown, to its end at its last sound's time,
// 3.994 s. Ended, it seeks to 0 and plays the whole file again.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.media.SoundMixer;
    import vantel.media.SoundTransform;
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
        private var heardAfter: Boolean = false;
        private var silentMuted: Boolean = true;
        private var heardUnmuted: Boolean = false;
        private var completed: Boolean = false;
        private var timeAfterSeek: Number = -1;
        private var backwardsAfterSeek: Boolean = false;
        private var last: Number = 0;
        private var resumedFrom: Number = -1;
        private var shownAtSeek: int = 0;
        private var shownAtEnd: int = 0;

        public function Main() {
            var video: Video = new Video(160, 120);
            addChild(video);
            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            ns = new NetStream(nc);
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                var code: String = e.info.code;
                if (code.indexOf("NetStream.Buffer.") == 0 || code == "NetStream.Video.DimensionChange") return;
                trace(code + (e.info.description !== undefined ? " '" + e.info.description + "'" : "") +
                      " in " + phase);
                if (code == "NetStream.Seek.Complete") completed = true;
                if (code == "NetStream.Play.Stop" && phase == "after seek") {
                    trace("paused: the time held " + heldEvery + " and no sound " + silentWhilePaused +
                          "; sound before " + heardBefore + " and after " + heardAfter);
                    trace("volume 0 silent " + silentMuted + ", volume 1 heard " + heardUnmuted);
                    trace("after the seek: first time between 1 and 1.3 s " +
                          (timeAfterSeek >= 1 && timeAfterSeek <= 1.3) + ", never going back " + !backwardsAfterSeek);
                    trace("resumed from the held time " + (resumedFrom >= heldTime && resumedFrom < heldTime + 0.1));
                    trace("pictures shown from the seek: " + (ns.decodedFrames - shownAtSeek));
                    trace("at the end: time 3.994 " + (Math.abs(ns.time - 3.994) < 0.0005));
                    phase = "again";
                    completed = false;
                    shownAtEnd = ns.decodedFrames;
                    ns.seek(0);
                } else if (code == "NetStream.Play.Stop" && phase == "played again") {
                    trace("played again to the end: pictures shown " + (ns.decodedFrames - shownAtEnd) +
                          ", time 3.994 " + (Math.abs(ns.time - 3.994) < 0.0005));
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
                // The mixer's buffers ahead play out first.
                if (since > 10 && heard()) silentWhilePaused = false;
                if (since == 30) {
                    phase = "resumed";
                    at = frames;
                    ns.togglePause();
                }
            } else if (phase == "resumed") {
                if (since == 1) resumedFrom = t;
                if (since > 15 && t > heldTime + 0.1) heardAfter = heardAfter || heard();
                if (since == 30) {
                    phase = "muted";
                    at = frames;
                    ns.soundTransform = new SoundTransform(0);
                }
            } else if (phase == "muted") {
                if (since > 10 && heard()) silentMuted = false;
                if (since == 20) {
                    phase = "unmuted";
                    at = frames;
                    ns.soundTransform = new SoundTransform(1);
                }
            } else if (phase == "unmuted") {
                if (since > 10) heardUnmuted = heardUnmuted || heard();
                if (since > 15 && t >= 2) {
                    phase = "seeking";
                    shownAtSeek = ns.decodedFrames;
                    ns.seek(1);
                }
            } else if (phase == "seeking" && completed) {
                phase = "after seek";
                timeAfterSeek = t;
                last = t;
            } else if (phase == "after seek") {
                if (t < last) backwardsAfterSeek = true;
                last = t;
            } else if (phase == "again" && completed && t >= 0.5) {
                phase = "played again";
                trace("played again from 0: below 1 s at half a second " + (t < 1));
            }
        }
    }
}
