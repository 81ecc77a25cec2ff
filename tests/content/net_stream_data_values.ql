// A stream's command and data messages carry at most 64 values: the
// scripted server of net_peer.py sends the command "onMany" with 61
// numbers after its id and null, then with 62, and the data message
// "onMany" with 63 numbers, then with 64. Those of 64 values reach the
// client's method; those of 65 are refused whole (and logged) rather than
// cut to their first 64. A second stream without a buffer time hears the
// same.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var nc: NetConnection;
        private var ns: NetStream;

        public function Main() {
            var port: String = loaderInfo.url.split("/")[2].split(":")[1];
            nc = new NetConnection();
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("connection " + e.info.code);
                if (e.info.code != "NetConnection.Connect.Success") return;
                ns = new NetStream(nc);
                ns.client = {
                    onMany: function(... values): void {
                        trace("onMany: " + values.length + " values, the last " + values[values.length - 1]);
                    },
                    onPlayStatus: function(info: Object): void {}
                };
                ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                    trace("stream " + e.info.code);
                    if (e.info.code == "NetStream.Buffer.Flush") {
                        ns.close();
                        playWithoutBuffer();
                    }
                });
                ns.bufferTime = 1;
                ns.play("many");
            });
            nc.connect("rtmp://127.0.0.1:" + port + "/app");
        }

        // The same without a buffer time: the data messages wait in the
        // direct queue and are due at once.
        private function playWithoutBuffer(): void {
            var direct: NetStream = new NetStream(nc);
            direct.client = {
                onMany: function(... values): void {
                    trace("without a buffer, onMany: " + values.length + " values");
                    if (values.length < 63) return;
                    direct.close();
                    nc.close();
                    trace("done");
                },
                onPlayStatus: function(info: Object): void {}
            };
            direct.bufferTime = 0;
            direct.play("many");
        }
    }
}
