// A stream file appended to a stream of a null connection and shown in a
// 160 x 120 Video at the stage's origin. Each frame the Video is drawn
// into a bitmap of its size, shown by a Bitmap just right of it: the
// bitmap must hold the picture the Video shows.
package {
    import vantel.utils.ByteArray;

    public class StreamBytes extends ByteArray {}
}

package {
    import vantel.display.Bitmap;
    import vantel.display.BitmapData;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.media.Video;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var ns: NetStream;
        private var video: Video = new Video(160, 120);
        private var shown: Bitmap = new Bitmap();

        public function Main() {
            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            ns = new NetStream(nc);
            addChild(video);
            video.attachNetStream(ns);
            shown.x = 160;
            addChild(shown);
            ns.play(null);
            ns.appendBytes(new StreamBytes());
            ns.appendBytesAction("endSequence");
            addEventListener(Event.EXIT_FRAME, function(e: Event): void {
                var picture: BitmapData = new BitmapData(160, 120, false, 0xFF00FF);
                picture.draw(video);
                shown.bitmapData = picture;
                trace("frame time " + ns.time);
            });
        }
    }
}
