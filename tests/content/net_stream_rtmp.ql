// NetStream against nginx's RTMP module on loopback, on the real clock: the
// stream asks for its id with "createStream" as it is made; the play sent
// at once waits for the id the server's answer brings, and the server's
// statuses for the stream, which come on that id, reach its "netStatus".
// A direct publisher needs a peer-to-peer connection.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        private var nc: NetConnection;
        private var ns: NetStream;
        private var finished: Boolean = false;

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
                        trace("done");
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
