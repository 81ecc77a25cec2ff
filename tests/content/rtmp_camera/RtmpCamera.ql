// The default camera published to nginx's RTMP module on loopback and
// played back from it: one NetStream publishes the camera as "cam" to the
// live application "camera" (the content's URL names the server's port)
// and, once the server took the name, sends the stream's metadata; a
// second NetStream on a second connection then plays "cam" without a
// buffer time into a Video at the stage's origin. In the mode "microphone"
// the publisher sends the default microphone's sound in place of the
// camera, which the reader plays: the microphone is attached once the
// reader plays, so that the reader hears its sound from the start. The trace tells both streams' statuses and, each
// frame, the playing stream's time and picture size and the frames the
// publisher sent.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.media.Camera;
    import vantel.media.Microphone;
    import vantel.media.Video;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var nc: NetConnection;
        private var readerConnection: NetConnection;
        private var url: String;
        private var publisher: NetStream;
        private var reader: NetStream;
        private var camera: Camera;
        private var video: Video;
        private var frames: int = 0;
        private var microphoneAttached: Boolean = false;

        private function setting(name: String): String {
            var query: String = loaderInfo.url.split("?")[1];
            for each (var pair: String in query.split("&")) {
                var parts: Array = pair.split("=");
                if (parts[0] == name) return parts[1];
            }
            return null;
        }

        private function onPublisherStatus(e: NetStatusEvent): void {
            var code: String = e.info.code;
            trace("publisher " + code + " at frame " + frames);
            if (code != "NetStream.Publish.Start" || readerConnection) return;
            // The stream's metadata, which the server hands to every reader.
            if (camera)
                publisher.send("@setDataFrame", "onMetaData", {note: "camera", width: camera.width, height: camera.height});
            trace("publisher sent onMetaData");
            // The server keeps one live stream a connection: the reader
            // connects apart.
            readerConnection = new NetConnection();
            readerConnection.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("reader connection " + e.info.code);
                if (e.info.code != "NetConnection.Connect.Success") return;
                reader = new NetStream(readerConnection);
                reader.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                    trace("reader " + e.info.code + " at frame " + frames);
                    if (e.info.code != "NetStream.Play.Start" || camera || microphoneAttached) return;
                    microphoneAttached = true;
                    // Silence is sent too: a silent microphone sends nothing
                    // after its time-out, and a reader that comes after the
                    // tones (ffprobe on a slow run) would wait for sound.
                    var microphone: Microphone = Microphone.getMicrophone();
                    microphone.setSilenceLevel(0);
                    publisher.attachAudio(microphone);
                    trace("publisher attached the microphone at frame " + frames);
                });
                reader.client = {
                    onMetaData: function(info: Object): void {
                        trace("reader onMetaData " + info.note + " " + info.width + "x" + info.height);
                    }
                };
                video.attachNetStream(reader);
                reader.play("cam");
            });
            readerConnection.connect(url);
        }

        private function onFrame(e: Event): void {
            ++frames;
            trace("frame " + frames + " time " + (reader ? reader.time : -1) + " video " + video.videoWidth + "x" +
                  video.videoHeight + " sent " + (publisher ? publisher.currentFPS : 0));
        }

        public function Main() {
            video = new Video(160, 120);
            addChild(video);
            if (setting("mode") != "microphone") {
                camera = Camera.getCamera();
                camera.setMode(160, 120, 10);
                camera.setQuality(0, 100);
                camera.setKeyFrameInterval(10);
                trace("camera " + camera.name + " " + camera.width + "x" + camera.height + " muted " + camera.muted);
            }
            addEventListener(Event.ENTER_FRAME, onFrame);
            nc = new NetConnection();
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("connection " + e.info.code);
                if (e.info.code != "NetConnection.Connect.Success") return;
                publisher = new NetStream(nc);
                publisher.addEventListener(NetStatusEvent.NET_STATUS, onPublisherStatus);
                if (camera) publisher.attachCamera(camera);
                publisher.publish("cam");
            });
            url = "rtmp://127.0.0.1:" + setting("port") + "/camera";
            nc.connect(url);
        }
    }
}
