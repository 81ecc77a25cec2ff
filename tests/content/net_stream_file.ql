// Local files played by name on a stream of a null connection: an AAC
// file in an MP4 box ('.m4a', its onMetaData reaching the client) and a
// QVD file (Spark video and PCM) each play to "NetStream.Play.Stop" after
// Play.Start and Buffer.Full, their time reaching their length; a missing
// file and one of no known format give "NetStream.Play.StreamNotFound";
// an "asfunction:" name is refused
// and loads nothing.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var files: Array = ["net_stream_file.m4a", "net_stream_decode.qvd", "missing.mp4",
                                    "net_stream_file.ql"];
        private var nc: NetConnection;
        private var ns: NetStream;
        private var longest: Number = 0;

        public function Main() {
            nc = new NetConnection();
            nc.connect(null);
            var refused: NetStream = new NetStream(nc);
            refused.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("refused stream: " + e.info.code);
            });
            try {
                refused.play("ASFunction:trace,x");
                trace("asfunction played");
            } catch (e: Error) {
                trace("asfunction refused: " + e.errorID);
            }
            next();
            addEventListener(Event.ENTER_FRAME, follow);
        }

        private function next(): void {
            if (files.length == 0) {
                trace("done");
                removeEventListener(Event.ENTER_FRAME, follow);
                return;
            }
            var name: String = files.shift();
            trace("play " + name);
            longest = 0;
            ns = new NetStream(nc);
            ns.bufferTime = 0.5;
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("  " + e.info.code + " (" + e.info.level + ")");
                if (e.info.code == "NetStream.Play.Stop") {
                    trace("  time reached between 0.8 and 2.1 s: " + (longest > 0.8 && longest < 2.1) +
                          ", codecs " + ns.videoCodec + " " + ns.audioCodec + ", bytes " + ns.bytesLoaded +
                          " of " + ns.bytesTotal);
                    ns.close();
                    next();
                } else if (e.info.code == "NetStream.Play.StreamNotFound") {
                    ns.close();
                    next();
                }
            });
            ns.client = {
                onMetaData: function(info: Object): void {
                    trace("  onMetaData: duration " + Math.round(info.duration * 10) / 10 + ", audio " +
                          info.audiocodecid + " " + info.audiosamplerate + " Hz " + info.audiochannels +
                          " channel(s), tracks " + (info.trackinfo ? info.trackinfo.length : 0));
                }
            };
            ns.play(name);
        }

        private function follow(e: Event): void {
            if (ns && ns.time > longest) longest = ns.time;
        }
    }
}
