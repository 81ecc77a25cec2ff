// "rtmfp:" connections on the real clock: "rtmfp:" alone (connected at
// once, no server, its own peer id), then a connection to the case's
// rendezvous server (qrendezvous): its status, protocol, the near and far
// ids and nonces as lower-case hex (the far id is the server's, which the
// page's query names), a call answered by the server, and the close.
// Each step starts when the one before has answered.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.Responder;

    public class Main extends Sprite {
        private var serverId: String;
        private var port: String;
        private var steps: Array;

        private static function hex(text: String): String {
            return /^[0-9a-f]+$/.test(text) ? "hex" : "not hex: " + text;
        }

        private function next(): void {
            if (steps.length) steps.shift()();
        }

        public function Main() {
            serverId = loaderInfo.url.split("?")[1].split("=")[1];
            port = loaderInfo.url.split("/")[2].split(":")[1];
            var alone: NetConnection = new NetConnection();
            var server: NetConnection = new NetConnection();
            steps = [
                function(): void {
                    alone.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                        trace("alone netStatus " + e.info.code + " " + e.info.level + " connected " +
                              alone.connected);
                        if (e.info.code != "NetConnection.Connect.Success") return;
                        trace("alone protocol " + alone.protocol + ", nearID " + alone.nearID.length + " " +
                              hex(alone.nearID) + ", farID \"" + alone.farID + "\"");
                        next();
                    });
                    alone.connect("rtmfp:");
                },
                function(): void {
                    server.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                        trace("server netStatus " + e.info.code + " " + e.info.level + " connected " +
                              server.connected);
                        if (e.info.code == "NetConnection.Connect.Success") {
                            trace("server protocol " + server.protocol + ", uri " + server.uri);
                            trace("nearID " + server.nearID.length + " " + hex(server.nearID) +
                                  ", differs from the serverless one " + (server.nearID != alone.nearID));
                            trace("farID is the server's " + (server.farID == serverId));
                            trace("nearNonce " + hex(server.nearNonce) + ", farNonce " + hex(server.farNonce) +
                                  ", different " + (server.nearNonce != server.farNonce));
                            next();
                        } else if (e.info.code == "NetConnection.Connect.Closed") {
                            next();
                        }
                    });
                    server.connect("rtmfp://127.0.0.1:" + port + "/app");
                },
                function(): void {
                    server.call("echo", new Responder(function(value: *): void {
                        trace("echo answered " + value);
                        next();
                    }, function(info: Object): void {
                        trace("echo failed " + info.code);
                        next();
                    }), "hello over flows");
                },
                function(): void {
                    server.close();
                    trace("after close: connected " + server.connected);
                    alone.close();
                    trace("done");
                }
            ];
            next();
        }
    }
}
