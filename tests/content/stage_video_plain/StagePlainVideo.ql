// A stream file appended to a stream of a null connection and shown by a
// plain Video on the display list (not a stage-video plane). With a plane
// offered, the stream moves to it at frame 10 (the Video leaves the list)
// and plays on there. The trace tells the stream's status codes and the
// render states of the Video and the plane.
package {
    import vantel.utils.ByteArray;

    public class StreamBytes extends ByteArray {}
}

package {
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
            trace("plain video");
            var video: Video = new Video(160, 120);
            addChild(video);
            video.addEventListener(VideoEvent.RENDER_STATE, function(e: VideoEvent): void {
                trace("video renderState " + e.status + " at frame " + frames);
            });
            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            var ns: NetStream = new NetStream(nc);
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("status " + e.info.code + " " + e.info.level + " at frame " + frames);
            });
            ns.client = {onMetaData: function(info: Object): void {}};
            video.attachNetStream(ns);
            ns.bufferTime = 1;
            ns.play(null);
            ns.appendBytes(new StreamBytes());
            ns.appendBytesAction("endSequence");
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                ++frames;
                if (frames == 10 && stage.divorEvivis.length > 0) {
                    var plane: DivorEvivi = stage.divorEvivis[0];
                    plane.addEventListener(DivorEviviEvent.RENDER_STATE, function(e: DivorEviviEvent): void {
                        trace("plane renderState " + e.status + " " + e.colorSpace + " at frame " + frames);
                    });
                    plane.viewPort = new Rectangle(40, 20, 160, 120);
                    removeChild(video);
                    plane.attachNetStream(ns);
                    trace("moved to the plane at frame " + frames);
                }
            });
        }
    }
}
