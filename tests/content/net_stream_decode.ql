// A file made by ffmpeg (two seconds of Spark video at 10 frames a second
// and 11.025 kHz PCM) appended to a stream of a null connection: it
// decodes through the stream's decoder, its time runs from the first
// picture to the end and never goes back, and the frames it shows give
// the stream its frame rate.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.net.URLLoader;
    import vantel.net.URLLoaderDataFormat;
    import vantel.net.URLRequest;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var ns: NetStream;
        private var frames: int = 0;
        private var last: Number = 0;
        private var backwards: Boolean = false;
        private var fps: Number = 0;

        public function Main() {
            var loader: URLLoader = new URLLoader();
            loader.dataFormat = URLLoaderDataFormat.BINARY;
            loader.addEventListener(Event.COMPLETE, function(e: Event): void {
                var nc: NetConnection = new NetConnection();
                nc.connect(null);
                ns = new NetStream(nc);
                ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                    trace("status " + e.info.code);
                });
                ns.bufferTime = 1;
                ns.play(null);
                trace("before: time " + ns.time + ", bufferTime " + ns.bufferTime + ", codecs " + ns.videoCodec + " " + ns.audioCodec);
                ns.appendBytes(loader.data as ByteArray);
                ns.appendBytesAction("endSequence");
                addEventListener(Event.ENTER_FRAME, follow);
            });
            loader.load(new URLRequest("net_stream_decode.qvd"));
        }

        private function follow(e: Event): void {
            ++frames;
            var t: Number = ns.time;
            if (t < last) backwards = true;
            last = t;
            if (ns.currentFPS > fps) fps = ns.currentFPS;
            if (frames == 25) trace("half a second in: time between 0.2 and 0.8 s: " + (t > 0.2 && t < 0.8));
            if (frames == 140) {
                trace("after the end: time between 1.8 and 2 s: " + (t > 1.8 && t < 2) + ", never going back: " +
                      !backwards);
                trace("codecs " + ns.videoCodec + " " + ns.audioCodec + ", frame rate seen between 9 and 11: " +
                      (fps >= 9 && fps <= 11));
                removeEventListener(Event.ENTER_FRAME, follow);
                trace("done");
            }
        }
    }
}
