// A stream of the scripted server, whose connection allows seeking inside
// the client's buffer, played with a buffer time of 2 s and shown in a
// Video at the stage's origin. Once its time passes 0.8 s it pauses; 10
// frames later it steps one frame on, and 10 frames after that one frame
// back. The trace tells the statuses, the steps and each frame's stream
// time.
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
        private var pausedAt: int = -1;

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
                    trace("status " + e.info.code + " " + e.info.level + " at frame " + frames + " time " + ns.time);
                });
                video.attachNetStream(ns);
                ns.bufferTime = 2;
                ns.inBufferSeek = true;
                ns.play("tags");
            });
            nc.connect("rtmp://127.0.0.1:" + port + "/seekable");
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                ++frames;
                if (!ns) return;
                if (pausedAt < 0 && ns.time >= 0.8) {
                    pausedAt = frames;
                    ns.pause();
                    trace("paused at frame " + frames + " time " + ns.time);
                } else if (pausedAt > 0 && frames == pausedAt + 10) {
                    trace("step 1 at frame " + frames);
                    ns.step(1);
                } else if (pausedAt > 0 && frames == pausedAt + 20) {
                    trace("step -1 at frame " + frames);
                    ns.step(-1);
                }
                trace("frame " + frames + " time " + ns.time + " video " + video.videoWidth + "x" +
                      video.videoHeight + " buffer " + ns.bufferLength);
            });
        }
    }
}
