// A stream of the scripted server played without a buffer time and shown
// in a Video at the stage's origin: the server sends each tag of a file
// at its time, the pictures are drawn as they decode and the sound plays
// through the stream's sound player. The content's URL names the
// server's port. The trace tells the statuses, each frame's stream time
// and the video's size.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.media.Video;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var nc: NetConnection;
        private var ns: NetStream;
        private var video: Video;
        private var frames: int = 0;

        public function Main() {
            var port: String = loaderInfo.url.split("/")[2].split(":")[1];
            video = new Video(160, 120);
            addChild(video);
            nc = new NetConnection();
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("connection " + e.info.code);
                if (e.info.code != "NetConnection.Connect.Success") return;
                ns = new NetStream(nc);
                ns.client = {onPlayStatus: function(info: Object): void {}};
                ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                    trace("status " + e.info.code + " " + e.info.level + " at frame " + frames);
                });
                video.attachNetStream(ns);
                ns.bufferTime = 0;
                ns.play("tags");
            });
            nc.connect("rtmp://127.0.0.1:" + port + "/app");
            // With "?switch" the stream takes a buffer of 1 s at frame 20 and
            // goes back to none at frame 50.
            var switching: Boolean = loaderInfo.url.indexOf("?switch") >= 0;
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                ++frames;
                if (switching && ns && frames == 20) ns.bufferTime = 1;
                if (switching && ns && frames == 50) ns.bufferTime = 0;
                if (ns)
                    trace("frame " + frames + " time " + ns.time + " video " + video.videoWidth + "x" +
                          video.videoHeight + " buffer " + ns.bufferLength);
            });
        }
    }
}
