// A stream file appended to a stream of a null connection and shown in a
// Video at the stage's origin: its pictures are drawn into the frames, its
// sound mixed into the run's sound. The trace tells the seek points the
// client heard with the buffer's length then, the stream's statuses and
// "render" events, the video's render state and the
// size it reports.
package {
    import vantel.utils.ByteArray;

    public class StreamBytes extends ByteArray {}
}

package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.events.VideoEvent;
    import vantel.media.Video;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var ns: NetStream;
        private var video: Video;
        private var frames: int = 0;

        public function Main() {
            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            ns = new NetStream(nc);
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("status " + e.info.code + " " + e.info.level + " at frame " + frames);
            });
            video = new Video(160, 120);
            video.addEventListener("renderState", function(e: VideoEvent): void {
                trace("renderState " + e.status);
            });
            addChild(video);
            video.attachNetStream(ns);
            var seekPoints: Array = [];
            // A seek point comes once its tag is buffered: the buffer then
            // reaches its time.
            ns.client = {onSeekPoint: function(time: Number, position: Number): void {
                seekPoints.push(time + "@" + position + "@" + ns.bufferLength);
            }};
            var renders: int = 0;
            ns.addEventListener("render", function(e: Event): void { ++renders; });
            // The default buffer time: a play of a null connection buffers
            // at least 2 s.
            ns.play(null);
            trace("buffer time " + ns.bufferTime);
            ns.appendBytes(new StreamBytes());
            trace("seek points " + seekPoints.join(" "));
            ns.appendBytesAction("endSequence");
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                ++frames;
                trace("frame " + frames + " time " + ns.time + " video " + video.videoWidth + "x" +
                      video.videoHeight + " renders " + renders);
                // The same stream again changes nothing; a null camera lets
                // the stream go, and the video shows nothing more.
                if (frames == 44) video.attachNetStream(ns);
                if (frames == 46) video.attachCamera(null);
            });
        }
    }
}
