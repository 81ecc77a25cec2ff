// A stream's command and data messages carry at most 64 values: the
// scripted server of net_peer.py sends the command "onMany" with 61
// numbers after its id and null, then with 62, and the data message
// "onMany" with 63 numbers, then with 64. Those of 64 values reach the
// client's method; those of 65 are refused whole (and logged) rather than
// cut to their first 64.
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
                        nc.close();
                        trace("done");
                    }
                });
                ns.bufferTime = 1;
                ns.play("many");
            });
            nc.connect("rtmp://127.0.0.1:" + port + "/app");
        }
    }
}
