// An H.264 file played in a plain Video: the stream starts, then, as no
// decoder of this device takes H.264 outside the platform's video planes,
// it ends with "NetStream.Play.Failed" and "NetStream.Play.Stop".
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.media.Video;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        public function Main() {
            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            var ns: NetStream = new NetStream(nc);
            var video: Video = new Video(32, 24);
            addChild(video);
            video.attachNetStream(ns);
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace(e.info.code + " (" + e.info.level + ")");
                if (e.info.code == "NetStream.Play.Stop") ns.close();
            });
            ns.play("net_stream_file_avc.mp4");
        }
    }
}
