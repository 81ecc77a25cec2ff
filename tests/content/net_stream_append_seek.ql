// The file of net_stream_pause (four seconds of Spark video at 10 frames a
// second, a key frame every half second, and a tone) appended whole to a
// stream of a null connection at content version 10. Paused by
// togglePause it is told so (appended bytes are told at every version)
// and its time holds; resumed, it plays on. At 2 s it seeks to 1 s: what
// it buffered is dropped, and the script appends the file again from its
// key frame at 1 s after a "resetSeek", so the stream plays from 1 s and
// shows each of the 30 pictures from there to the end.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.media.Video;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.net.NetStreamAppendBytesAction;
    import vantel.net.URLLoader;
    import vantel.net.URLLoaderDataFormat;
    import vantel.net.URLRequest;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var ns: NetStream;
        private var file: ByteArray;
        private var frames: int = 0;
        private var phase: String = "play";
        private var at: int = 0;
        private var heldTime: Number = -1;
        private var held: Boolean = true;
        private var shownAtSeek: int = 0;
        private var firstAfterSeek: Number = -1;
        private var last: Number = 0;
        private var backwards: Boolean = false;

        public function Main() {
            var loader: URLLoader = new URLLoader();
            loader.dataFormat = URLLoaderDataFormat.BINARY;
            loader.addEventListener(Event.COMPLETE, function(e: Event): void {
                file = loader.data as ByteArray;
                var video: Video = new Video(160, 120);
                addChild(video);
                var nc: NetConnection = new NetConnection();
                nc.connect(null);
                ns = new NetStream(nc);
                ns.client = {onMetaData: function(info: Object): void {}};
                ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                    var code: String = e.info.code;
                    if (code.indexOf("NetStream.Buffer.") == 0 || code == "NetStream.Video.DimensionChange") return;
                    trace(code + (e.info.seekPoint !== undefined ? " seekPoint " + e.info.seekPoint : "") + " in " +
                          phase);
                });
                video.attachNetStream(ns);
                ns.play(null);
                ns.appendBytes(file);
                ns.appendBytesAction(NetStreamAppendBytesAction.END_SEQUENCE);
                addEventListener(Event.ENTER_FRAME, follow);
            });
            loader.load(new URLRequest("net_stream_pause.qvd"));
        }

        // The offset of the first video key frame tag at or after ms.
        private function keyFrameAt(ms: int): int {
            var offset: int = 13;
            while (offset + 11 <= file.length) {
                var kind: int = file[offset] & 0x1F;
                var size: int = (file[offset + 1] << 16) | (file[offset + 2] << 8) | file[offset + 3];
                var time: int = (file[offset + 7] << 24) | (file[offset + 4] << 16) | (file[offset + 5] << 8) |
                                file[offset + 6];
                if (kind == 9 && time >= ms && (file[offset + 11] >> 4) == 1) return offset;
                offset += 11 + size + 4;
            }
            return -1;
        }

        private function follow(e: Event): void {
            ++frames;
            var t: Number = ns.time;
            var since: int = frames - at;
            if (phase == "play" && t >= 0.6) {
                phase = "paused";
                at = frames;
                ns.togglePause();
                heldTime = ns.time;
            } else if (phase == "paused") {
                if (ns.time != heldTime) held = false;
                if (since == 20) {
                    phase = "resumed";
                    ns.togglePause();
                }
            } else if (phase == "resumed" && t >= 2) {
                phase = "seeking";
                trace("paused: the time held " + held);
                shownAtSeek = ns.decodedFrames;
                ns.seek(1);
                ns.appendBytesAction(NetStreamAppendBytesAction.RESET_SEEK);
                var from: int = keyFrameAt(1000);
                var rest: ByteArray = new ByteArray();
                rest.writeBytes(file, from, file.length - from);
                ns.appendBytes(rest);
                ns.appendBytesAction(NetStreamAppendBytesAction.END_SEQUENCE);
                at = frames;
            } else if (phase == "seeking" && ns.decodedFrames > shownAtSeek) {
                phase = "after seek";
                firstAfterSeek = t;
                last = t;
            } else if (phase == "after seek") {
                if (t < last) backwards = true;
                last = t;
                if (t >= 3.9 && ns.decodedFrames - shownAtSeek == 30) {
                    phase = "done";
                    trace("after the seek: first picture's time between 1 and 1.1 s " +
                          (firstAfterSeek >= 1 && firstAfterSeek < 1.1) + ", never going back " + !backwards);
                    trace("pictures shown from the seek: " + (ns.decodedFrames - shownAtSeek));
                    trace("done");
                }
            }
        }
    }
}
