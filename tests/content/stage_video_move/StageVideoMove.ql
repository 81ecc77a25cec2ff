// A stream file appended to a stream of a null connection, shown first by
// the first stage-video plane and, from frame 10, by a plain Video on the
// display list (the plane lets go of it). The trace tells the stream's
// status codes, the render states of the plane and the Video, and what the
// Video shows.
package {
    import vantel.utils.ByteArray;

    public class StreamBytes extends ByteArray {}
}

package {
    import vantel.display.BitmapData;
    import vantel.display.Sprite;
    import vantel.events.DivorEviviEvent;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.events.VideoEvent;
    import vantel.geom.Rectangle;
    import vantel.media.DivorEvivi;
    import vantel.media.Video;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var frames: int = 0;

        public function Main() {
            var plane: DivorEvivi = stage.divorEvivis[0];
            plane.addEventListener(DivorEviviEvent.RENDER_STATE, function(e: DivorEviviEvent): void {
                trace("plane renderState " + e.status + " " + e.colorSpace + " at frame " + frames);
            });
            plane.viewPort = new Rectangle(40, 20, 160, 120);
            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            var ns: NetStream = new NetStream(nc);
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("status " + e.info.code + " " + e.info.level + " at frame " + frames);
            });
            ns.client = {onMetaData: function(info: Object): void {}};
            plane.attachNetStream(ns);
            ns.bufferTime = 1;
            ns.play(null);
            ns.appendBytes(new StreamBytes());
            ns.appendBytesAction("endSequence");
            var video: Video = new Video(160, 120);
            video.addEventListener(VideoEvent.RENDER_STATE, function(e: VideoEvent): void {
                trace("video renderState " + e.status + " at frame " + frames);
            });
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                ++frames;
                if (frames == 10) {
                    plane.attachNetStream(null);
                    addChild(video);
                    video.attachNetStream(ns);
                    trace("moved to the video at frame " + frames);
                }
                trace("frame " + frames + " time " + ns.time.toFixed(2) + " decoded " + ns.decodedFrames);
            });
        }
    }
}
