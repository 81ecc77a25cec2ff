// A stream file appended to a stream shown in a Video; each frame traces
// the stream's frame rate, which follows the pictures shown and falls to 0
// once none came for 4 s.
package {
    import vantel.utils.ByteArray;

    public class StreamBytes extends ByteArray {}
}

package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.media.Video;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        public function Main() {
            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            var ns: NetStream = new NetStream(nc);
            ns.client = {onMetaData: function(info: Object): void {}};
            var video: Video = new Video(160, 120);
            addChild(video);
            video.attachNetStream(ns);
            ns.bufferTime = 1;
            ns.play(null);
            ns.appendBytes(new StreamBytes());
            ns.appendBytesAction("endSequence");
            var frames: int = 0;
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                trace("frame " + ++frames + " time " + ns.time + " fps " + ns.currentFPS);
            });
        }
    }
}
