// A stream of nginx's RTMP module on loopback, shown in a Video at the
// stage's origin. The content's URL names the server's port and what to
// do: "live" plays the live stream "x", "vod" plays the recorded "clip"
// (a seek to 1 s once the buffer is full, then a pause and a resume, a
// close and a new play), "publish" publishes "y" and sends a cue point on
// it once nginx answered. The trace tells the statuses and each frame's stream time.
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
        private var mode: String;
        private var step: int = 0;
        private var stepAt: int = -1;

        private function setting(name: String): String {
            var query: String = loaderInfo.url.split("?")[1];
            for each (var pair: String in query.split("&")) {
                var parts: Array = pair.split("=");
                if (parts[0] == name) return parts[1];
            }
            return null;
        }

        private function onStatus(e: NetStatusEvent): void {
            var code: String = e.info.code;
            trace("status " + code + " " + e.info.level + " at frame " + frames);
            if (mode == "publish" && code == "NetStream.Publish.Start") {
                step = 20;
                stepAt = frames + 10;
            }
            if (mode != "vod") return;
            // Each step waits for the answer of the one before.
            if (step == 0 && code == "NetStream.Buffer.Full") {
                step = 1;
                stepAt = frames + 10;
            } else if (step == 2 && code == "NetStream.Seek.Notify") {
                step = 3;
                stepAt = frames + 10;
            } else if (step == 4 && code == "NetStream.Pause.Notify") {
                step = 5;
                stepAt = frames + 10;
            } else if (step == 6 && code == "NetStream.Unpause.Notify") {
                step = 7;
                stepAt = frames + 10;
            } else if (step == 8 && code == "NetStream.Play.Start") {
                step = 9;
                trace("played again");
            }
        }

        private function onFrame(e: Event): void {
            ++frames;
            if (ns && mode != "publish")
                trace("frame " + frames + " time " + ns.time + " video " + video.videoWidth + "x" + video.videoHeight);
            if (stepAt != frames) return;
            if (step == 1) {
                step = 2;
                trace("seek 1");
                ns.seek(1);
            } else if (step == 3) {
                step = 4;
                trace("pause");
                ns.pause();
            } else if (step == 5) {
                step = 6;
                trace("resume");
                ns.resume();
            } else if (step == 7) {
                step = 8;
                trace("close and play again");
                ns.close();
                ns.play("clip");
            } else if (step == 20) {
                step = 21;
                ns.send("onCuePoint", {name: "cue", time: 1.5});
                trace("sent onCuePoint");
                stepAt = frames + 25;
            } else if (step == 21) {
                step = 22;
                ns.close();
                trace("closed");
            }
        }

        public function Main() {
            mode = setting("mode");
            video = new Video(160, 120);
            addChild(video);
            addEventListener(Event.ENTER_FRAME, onFrame);
            nc = new NetConnection();
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("connection " + e.info.code);
                if (e.info.code != "NetConnection.Connect.Success") return;
                ns = new NetStream(nc);
                ns.addEventListener(NetStatusEvent.NET_STATUS, onStatus);
                ns.client = {
                    onMetaData: function(info: Object): void {
                        trace("onMetaData " + info.width + "x" + info.height);
                    },
                    onPlayStatus: function(info: Object): void {
                        trace("onPlayStatus " + info.code);
                    }
                };
                if (mode == "publish") {
                    // The cue point goes once nginx took the name.
                    ns.publish("y");
                    return;
                }
                ns.bufferTime = 1;
                video.attachNetStream(ns);
                ns.play(mode == "vod" ? "clip" : "x");
            });
            nc.connect("rtmp://127.0.0.1:" + setting("port") + "/" + (mode == "vod" ? "vod" : "live"));
        }
    }
}
