// A stream file appended to a stream of a null connection (or a file its
// URL names, played) and attached to the first stage-video plane: its pictures show in the plane's viewport
// behind the display list (a red square of the list covers a corner of
// it). From frame 30 the plane zooms in by 2 at pan (1, 0). The trace
// tells the plane's render states, the size and colour spaces it reports,
// and the viewport, zoom and pan it keeps.
package {
    import vantel.utils.ByteArray;

    public class StreamBytes extends ByteArray {}
}

package {
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.events.DivorEviviEvent;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.geom.Point;
    import vantel.geom.Rectangle;
    import vantel.media.DivorEvivi;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var ns: NetStream;
        private var frames: int = 0;

        public function Main() {
            var planes: Vector.<DivorEvivi> = stage.divorEvivis;
            trace("planes " + planes.length + " children " + stage.numChildren);
            var plane: DivorEvivi = planes[0];
            plane.addEventListener(DivorEviviEvent.RENDER_STATE, function(e: DivorEviviEvent): void {
                trace("renderState " + e.status + " " + e.colorSpace + " at frame " + frames);
            });
            trace("before " + plane.videoWidth + "x" + plane.videoHeight + " spaces " + plane.colorSpaces.length);
            plane.viewPort = new Rectangle(40, 20, 160, 120);
            var cover: Shape = new Shape();
            cover.graphics.beginFill(0xFF0000);
            cover.graphics.drawRect(40, 20, 20, 20);
            addChild(cover);

            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            ns = new NetStream(nc);
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("status " + e.info.code + " " + e.info.level + " at frame " + frames);
            });
            ns.client = {onMetaData: function(info: Object): void {}, onSeekPoint: function(t: Number, p: Number): void {}};
            plane.attachNetStream(ns);
            ns.bufferTime = 1;
            // Bytes that are a file URL name a file to play; any other
            // bytes are a stream file appended to the stream.
            var bytes: ByteArray = new StreamBytes();
            var url: String = bytes.length < 1024 ? bytes.toString() : "";
            if (url.indexOf("file:") == 0) {
                ns.play(url);
            } else {
                ns.play(null);
                ns.appendBytes(bytes);
                ns.appendBytesAction("endSequence");
            }
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                ++frames;
                trace("frame " + frames + " time " + ns.time + " plane " + plane.videoWidth + "x" +
                      plane.videoHeight + " spaces " + plane.colorSpaces.join(","));
                if (frames == 30) {
                    plane.zoom = new Point(2, 2);
                    plane.pan = new Point(1, 0);
                    trace("zoom " + plane.zoom + " pan " + plane.pan + " viewPort " + plane.viewPort);
                }
            });
        }
    }
}
