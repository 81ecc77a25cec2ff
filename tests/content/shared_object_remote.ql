// A remote shared object against the scripted RTMP server of net_peer.py on
// the real clock, each step taken when the "sync" of the last arrives: the
// use success with no change, a change acknowledged, a change the server
// answers with its own value ("reject" and the old value), the server's
// calls reaching the client (its own "flush" ignored) and, with no client,
// none of the class's own members run for the server, a status as
// "netStatus", a removal and a clear from the server; then values in the
// newer encoding over a connection that speaks it.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.events.SyncEvent;
    import vantel.net.NetConnection;
    import vantel.net.SharedObject;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var nc: NetConnection;
        private var so: SharedObject;
        private var steps: Array;

        private static function describe(list: Array): String {
            var items: Array = [];
            for each (var item: Object in list) {
                var text: String = item.code + (item.name === undefined ? "" : " " + item.name);
                if ("oldValue" in item) text += " (was " + item.oldValue + ")";
                items.push(text);
            }
            return "[" + items.join(", ") + "]";
        }

        private static function names(data: Object): String {
            var all: Array = [];
            for (var n: String in data) all.push(n + "=" + data[n]);
            all.sort();
            return "{" + all.join(" ") + "}";
        }

        public function Main() {
            var port: String = loaderInfo.url.split("/")[2].split(":")[1];
            nc = new NetConnection();
            nc.objectEncoding = 0;
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                if (e.info.code == "NetConnection.Connect.Success") start();
            });
            nc.connect("rtmp://127.0.0.1:" + port + "/app");
        }

        private function start(): void {
            so = SharedObject.getRemote("room", nc.uri, false);
            trace("same remote object: " + (SharedObject.getRemote("room", nc.uri, false) === so));
            try {
                so.objectEncoding = 0;
            } catch (e: Error) {
                trace("objectEncoding of a remote object: " + e.errorID);
            }
            var client: Object = {
                fromServer: function(text: String, n: int): void {
                    trace("client fromServer " + text + " " + n);
                },
                flush: function(): void {
                    trace("client flush (never)");
                },
                invoke: function(n: *): void {
                    trace("client invoke " + n);
                },
                setProperty: function(name: String, value: *): void {
                    trace("client setProperty " + name + " " + value);
                }
            };
            so.addEventListener(SyncEvent.SYNC, function(e: SyncEvent): void {
                trace("sync " + describe(e.changeList) + " " + names(so.data));
                if (steps.length) steps.shift()();
            });
            so.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("netStatus " + e.info.code + " " + e.info.level);
            });
            steps = [
                function(): void {
                    so.setProperty("color", "red");
                },
                function(): void {
                    so.data.contested = "mine";
                },
                function(): void {
                    so.client = client;
                    so.data.poke = 1;
                },
                function(): void {
                    so.client = so;
                    so.data.poke = 2;
                },
                function(): void {
                    trace("x after the server's calls without a client: " + so.data.x);
                    so.data.status = 1;
                },
                function(): void {
                    so.data.drop = 1;
                },
                function(): void {
                    so.data.wipe = 1;
                },
                function(): void {
                    so.close();
                    trace("closed");
                    newerEncoding();
                }
            ];
            so.connect(nc);
        }

        // The same over a connection in the newer encoding: a value goes as
        // its bytes, and the server's copy of them comes back as such.
        private function newerEncoding(): void {
            var port: String = loaderInfo.url.split("/")[2].split(":")[1];
            var nc3: NetConnection = new NetConnection();
            nc3.objectEncoding = 3;
            nc3.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                if (e.info.code != "NetConnection.Connect.Success") return;
                var so3: SharedObject = SharedObject.getRemote("room3", nc3.uri, false);
                NetConnection.defaultObjectEncoding = 0;
                trace("encoding before connecting: " + so3.objectEncoding + " (the connections' default)");
                NetConnection.defaultObjectEncoding = 3;
                var first: Boolean = true;
                so3.addEventListener(SyncEvent.SYNC, function(s: SyncEvent): void {
                    trace("sync " + describe(s.changeList));
                    if (first) {
                        first = false;
                        trace("encoding once connected: " + so3.objectEncoding);
                        var bytes: ByteArray = new ByteArray();
                        bytes.writeUTFBytes("abc");
                        so3.data.payload = {bytes: bytes, when: new Date(86400000), list: [1, "two"]};
                        return;
                    }
                    var copy: Object = so3.data.copy;
                    trace("copy: bytes " + (copy.bytes is ByteArray ? "a ByteArray " + copy.bytes : copy.bytes) +
                          ", date " + (copy.when is Date ? copy.when.time : copy.when) + ", list " + copy.list);
                    so3.close();
                    trace("done");
                });
                so3.connect(nc3);
            });
            nc3.connect("rtmp://127.0.0.1:" + port + "/app");
        }
    }
}
