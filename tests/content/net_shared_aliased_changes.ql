// What script changes in a remote shared object's value of an aliased
// class reaches the server, in both object encodings: a new instance put
// in the value's place and a property changed inside the one held, each
// in the round after, with its alias and its declared properties ("lastHex"
// answers the bytes of the changed value the scripted server of
// net_peer.py heard last, "changeNames" the names of all it heard).
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.events.SyncEvent;
    import vantel.net.NetConnection;
    import vantel.net.SharedObject;
    import vantel.net.registerClassAlias;

    public class Main extends Sprite {
        private var port: String;
        private var steps: Array = [];
        private var kept: Array = [];
        private var waitFrames: int = -1;
        private var afterWait: Function;

        private function next(): void {
            if (steps.length) steps.shift()();
        }

        // Lets a round go out and be answered before the server is asked.
        private function later(f: Function): void {
            afterWait = f;
            waitFrames = 10;
        }

        private function onFrame(e: Event): void {
            if (waitFrames > 0 && --waitFrames == 0) afterWait();
        }

        public function Main() {
            registerClassAlias("net.Point", Point);
            port = loaderInfo.url.split("?")[1].split("=")[1];
            addEventListener(Event.ENTER_FRAME, onFrame);
            addSteps(0);
            addSteps(3);
            steps.push(function(): void {
                trace("done");
            });
            next();
        }

        private function addSteps(encoding: uint): void {
            var nc: NetConnection;
            var so: SharedObject;
            var label: String = "encoding " + encoding + ": ";
            var ask: Function = function(what: String): void {
                later(function(): void {
                    nc.call(what, null);
                });
            };
            steps.push(function(): void {
                nc = new NetConnection();
                nc.objectEncoding = encoding;
                kept.push(nc);
                nc.client = {
                    heard: function(text: *): void {
                        trace(label + "server heard " + text);
                        next();
                    }
                };
                nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                    trace(label + e.info.code);
                    if (e.info.code == "NetConnection.Connect.Success") next();
                });
                nc.connect("rtmp://127.0.0.1:" + port + "/app");
            });
            steps.push(function(): void {
                so = SharedObject.getRemote("aliased" + encoding, nc.uri);
                kept.push(so);
                var synced: Boolean = false;
                so.addEventListener(SyncEvent.SYNC, function(e: SyncEvent): void {
                    if (synced) return;
                    synced = true;
                    so.data.point = new Point();
                    ask("lastHex");
                });
                so.connect(nc);
            });
            steps.push(function(): void {
                // Another instance in its place.
                var other: Point = new Point();
                other.x = 7;
                so.data.point = other;
                ask("lastHex");
            });
            steps.push(function(): void {
                // A property of the one held.
                so.data.point.x = 9;
                ask("lastHex");
            });
            steps.push(function(): void {
                // An instance inside a plain object, changed in place.
                var inner: Point = new Point();
                so.data.box = {inner: inner};
                later(function(): void {
                    inner.x = 5;
                    ask("lastHex");
                });
            });
            steps.push(function(): void {
                // Nothing changed since: nothing more goes.
                ask("changeNames");
            });
            steps.push(function(): void {
                nc.close();
                next();
            });
        }
    }
}

class Point {
    public var x: Number = 1;
}
