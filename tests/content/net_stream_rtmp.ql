// NetStream against nginx's RTMP module on loopback, on the real clock: the
// stream asks for its id with "createStream" as it is made; the play sent
// at once waits for the id the server's answer brings, and the server's
// statuses for the stream, which come on that id, reach its "netStatus".
// A direct publisher needs a peer-to-peer connection. Then the scripted
// server of net_peer.py, which sends a stream's audio: with a buffer time
// of 1 s the buffer reports Full once a second is buffered, and the end of
// the stream a Flush, when the stream's info has counted the audio. A
// stream of PCM audio plays through the mixer: its time is the audio's
// position, rising to the end of the 1.6 s sent and no further.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.net.NetStreamInfo;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        private var nc: NetConnection;
        private var ns: NetStream;
        private var finished: Boolean = false;

        private var sc: NetConnection;
        private var audio: NetStream;
        private var pcm: NetStream;

        // Follows the PCM stream's time every frame until it nears the end.
        private function playPcm(): void {
            pcm = new NetStream(sc);
            pcm.bufferTime = 0.5;
            var last: Number = 0;
            var steady: Boolean = true;
            var half: Boolean = false;
            var follow: Function = function(e: Event): void {
                var t: Number = pcm.time;
                if (t < last) steady = false;
                last = t;
                if (!half && t >= 0.5) {
                    half = true;
                    trace("pcm stream time passed 0.5 s while its audio plays: " + (t < 1.2));
                }
                if (t >= 1.5) {
                    removeEventListener(Event.ENTER_FRAME, follow);
                    trace("pcm stream time reached 1.5 s, never going back: " + steady +
                          ", within the audio sent: " + (t <= 1.7));
                    pcm.close();
                    sc.close();
                    trace("done");
                }
            };
            addEventListener(Event.ENTER_FRAME, follow);
            pcm.play("pcm");
        }

        private function scripted(): void {
            var port: String = loaderInfo.url.split("?")[1].split("=")[1];
            sc = new NetConnection();
            sc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("scripted connection " + e.info.code);
                if (e.info.code != "NetConnection.Connect.Success") return;
                audio = new NetStream(sc);
                audio.bufferTime = 1;
                audio.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                    trace("audio stream " + e.info.code + " " + e.info.level +
                          (e.info.details ? " " + e.info.details : ""));
                    if (e.info.code == "NetStream.Buffer.Flush") {
                        var info: NetStreamInfo = audio.info;
                        trace("audio info: audio bytes counted " + (info.audioByteCount > 0) +
                              ", all bytes at least the audio " + (info.byteCount >= info.audioByteCount) +
                              ", no video " + (info.videoByteCount == 0) + ", live " + info.isLive +
                              ", resource " + info.resourceName);
                        audio.close();
                        playPcm();
                    }
                });
                audio.play("tone");
            });
            sc.connect("rtmp://127.0.0.1:" + port + "/app");
        }

        public function Main() {
            var port: String = loaderInfo.url.split("/")[2].split(":")[1];
            nc = new NetConnection();
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("connection " + e.info.code);
                if (e.info.code != "NetConnection.Connect.Success") return;
                try {
                    new NetStream(nc, NetStream.DIRECT_CONNECTIONS);
                } catch (error: Error) {
                    trace("direct connections: " + getQualifiedClassName(error) + " " + error.errorID);
                }
                ns = new NetStream(nc);
                ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                    trace("stream " + e.info.code + " " + e.info.level);
                    if (e.info.code == "NetStream.Play.Start" && !finished) {
                        finished = true;
                        ns.close();
                        nc.close();
                        scripted();
                    }
                });
                ns.bufferTime = 1;
                ns.play("unpublished");
                trace("play asked: bufferTime " + ns.bufferTime + ", time " + ns.time);
            });
            nc.connect("rtmp://127.0.0.1:" + port + "/app");
        }
    }
}
