// A stream is told when the shell's player goes out of sight: resigning the
// active state (a deactivate line) hides the player, and the stream of
// appended bytes (net_stream_pause.qvd: four seconds of video with its
// sound) stops decoding, its time and its decoded pictures held, until the
// player is back (an activate line), from where it plays on.
package {
    import vantel.utils.ByteArray;

    public class StreamBytes extends ByteArray {}
}

package {
    import vantel.desktop.NativeApplication;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.media.Video;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var ns: NetStream;
        private var hidden: Boolean = false;
        private var heldTime: Number = -1;
        private var heldFrames: int = -1;
        private var heldEvery: Boolean = true;
        private var hiddenTicks: int = 0;
        private var shownTicks: int = 0;

        public function Main() {
            var video: Video = new Video(160, 120);
            addChild(video);
            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            ns = new NetStream(nc);
            video.attachNetStream(ns);
            ns.client = {onMetaData: function(info: Object): void {}};
            ns.play(null);
            ns.appendBytes(new StreamBytes());
            NativeApplication.nativeApplication.addEventListener(Event.DEACTIVATE, function (e: Event): void {
                hidden = true;
                heldTime = ns.time;
                heldFrames = ns.decodedFrames;
                trace("hidden: playing before " + (heldTime > 0 && heldFrames > 0));
            });
            NativeApplication.nativeApplication.addEventListener(Event.ACTIVATE, function (e: Event): void {
                if (!hidden) return;
                hidden = false;
                trace("shown after " + hiddenTicks + " frames out of sight: time and pictures held " + heldEvery);
            });
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                if (hidden) {
                    hiddenTicks++;
                    if (ns.time != heldTime || ns.decodedFrames != heldFrames) heldEvery = false;
                } else if (heldTime >= 0 && ++shownTicks == 25) {
                    trace("plays on: time past the held one " + (ns.time > heldTime + 0.2) +
                          ", more pictures " + (ns.decodedFrames > heldFrames));
                    trace("done");
                }
            });
        }
    }
}
