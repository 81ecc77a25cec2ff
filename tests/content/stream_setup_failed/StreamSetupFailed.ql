// A file beside the content played by its URL in a plain Video, every
// status traced: the check gives it streams whose decoders cannot be set up.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.media.Video;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var ns: NetStream;

        public function Main() {
            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            ns = new NetStream(nc);
            ns.client = {};
            var video: Video = new Video(64, 48);
            addChild(video);
            video.attachNetStream(ns);
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("status " + e.info.code + " " + e.info.level);
            });
            ns.play("stream.qvd");
        }
    }
}
