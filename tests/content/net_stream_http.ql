// Files played by name from a loopback HTTP server (the content's own
// URL is on it): an AAC file in an MP4 box and a QVD file each play to
// "NetStream.Play.Stop" after Play.Start; a missing file (404) and a
// download of 8 bytes of no known format give
// "NetStream.Play.StreamNotFound".
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var files: Array = ["net_stream_file.m4a", "net_stream_decode.qvd", "absent.mp4", "/bytes?n=8"];
        private var nc: NetConnection;

        public function Main() {
            nc = new NetConnection();
            nc.connect(null);
            next();
        }

        private function next(): void {
            if (files.length == 0) {
                trace("done");
                return;
            }
            var name: String = files.shift();
            trace("play " + name);
            var ns: NetStream = new NetStream(nc);
            ns.bufferTime = 0.5;
            ns.client = {
                onMetaData: function(info: Object): void {
                    trace("  onMetaData: duration " + Math.round(info.duration * 10) / 10);
                }
            };
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                var code: String = e.info.code;
                if (code == "NetStream.Buffer.Flush" || code == "NetStream.Buffer.Empty") return;
                trace("  " + code);
                if (code == "NetStream.Play.Stop" || code == "NetStream.Play.StreamNotFound") {
                    ns.close();
                    next();
                }
            });
            ns.play(name);
        }
    }
}
