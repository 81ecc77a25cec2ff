// Current values in the messages that a connection's call, a stream's send
// and a shared object's send and changed value carry, in both object
// encodings, as the scripted RTMP server of net_peer.py received them:
// "lastHex" answers the bytes of the values (after a command's name, id and
// null), "last" and "history" what the server's decoder made of them. A
// value keeps what it is: an aliased class goes by its alias (marker 16 in
// the older encoding, typed traits after the switch marker 17 in the newer
// one), an object met twice within one value as a reference to its place in
// the message's table, a ByteArray in the newer encoding as its bytes. A
// data frame (the stream's metadata) goes in the older encoding always.
// In the older encoding one table serves the whole message: an object
// passed again as another argument goes as a reference too. What the
// server sends back in the older encoding reads an aliased class as an
// instance of the class registered for the alias (Object for an alias no
// class has), references to it and from inside it resolving to their
// objects; so do a shared object's server send and a changed value.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.events.SyncEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.net.SharedObject;
    import vantel.net.registerClassAlias;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var port: String;
        private var steps: Array = [];
        private var kept: Array = [];
        private var waitFrames: int = -1;
        private var afterWait: Function;

        private function next(): void {
            if (steps.length) steps.shift()();
        }

        // Lets what went out on a stream's or a shared object's channel
        // arrive before the server is asked.
        private function later(f: Function): void {
            afterWait = f;
            waitFrames = 10;
        }

        private function onFrame(e: Event): void {
            if (waitFrames > 0 && --waitFrames == 0) afterWait();
        }

        public function Main() {
            registerClassAlias("net.Point", Point);
            registerClassAlias("net.Box", Box);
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
            var stream: NetStream;
            var label: String = "encoding " + encoding + ": ";
            var point: Point = new Point();
            var pair: Array = [point, point];
            var bytes: ByteArray = new ByteArray();
            bytes.writeByte(1);
            bytes.writeByte(2);
            bytes.writeByte(3);
            steps.push(function(): void {
                nc = new NetConnection();
                nc.objectEncoding = encoding;
                kept.push(nc);
                nc.client = {
                    heard: function(text: *): void {
                        trace(label + "server heard " + text);
                        next();
                    },
                    heardBack: function(p: *, back: *): void {
                        trace(label + "back: a Point " + (p is Point) + ", x " + p.x + ", the pair's two one " +
                              (back[0] === back[1]) + ", the first argument " + (back[0] === p));
                        next();
                    },
                    heardTyped: function(o: *, box: *, again: *, unknown: *): void {
                        trace(label + "typed: a Box " + (box is Box) + ", inner " + box.inner.name +
                              ", the reference the Box " + (again === box) + ", an unknown alias an Object " +
                              (unknown.constructor === Object) + " x " + unknown.x);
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
                if (encoding == 3)
                    nc.call("record", null, point, pair, bytes);
                else
                    nc.call("record", null, point, pair);
                nc.call("lastHex", null);
            });
            steps.push(function(): void {
                nc.call("last", null);
            });
            steps.push(function(): void {
                nc.call("replay", null, point, pair);
            });
            steps.push(function(): void {
                nc.call("typedBack", null);
            });
            steps.push(function(): void {
                // A value refused while written (a getter throws, reported
                // as uncaught) takes no places: its objects met again later
                // go in full.
                var other: Point = new Point();
                nc.call("record", null, [other, new Refusing()], other);
                nc.call("lastHex", null);
            });
            steps.push(function(): void {
                stream = new NetStream(nc);
                kept.push(stream);
                later(function(): void {
                    stream.publish("clip");
                    stream.send("onPoint", point, pair);
                    later(function(): void {
                        nc.call("lastHex", null);
                    });
                });
            });
            steps.push(function(): void {
                nc.call("history", null);
            });
            steps.push(function(): void {
                // The stream's metadata, which servers read in the older
                // encoding: plain values in every encoding.
                stream.send("@setDataFrame", "onMetaData", {width: 160});
                later(function(): void {
                    nc.call("lastHex", null);
                });
            });
            var so: SharedObject;
            steps.push(function(): void {
                so = SharedObject.getRemote("wrapped" + encoding, nc.uri);
                kept.push(so);
                var synced: Boolean = false;
                so.addEventListener(SyncEvent.SYNC, function(e: SyncEvent): void {
                    if (synced) return;
                    synced = true;
                    trace(label + "shared object encoding " + so.objectEncoding);
                    so.send("onPoint", point, pair);
                    later(function(): void {
                        nc.call("lastHex", null);
                    });
                });
                so.connect(nc);
                steps.unshift(function(): void {
                    so.data.held = pair;
                    later(function(): void {
                        nc.call("lastHex", null);
                    });
                });
            });
            steps.push(function(): void {
                nc.call("history", null);
            });
            steps.push(function(): void {
                // The server's send of the bytes the client sent.
                so.client = {
                    bounce: function(p: *, back: *): void {
                        trace(label + "shared object bounce: a Point " + (p is Point) +
                              ", the pair's two the first argument " + (back[0] === p && back[1] === p));
                        next();
                    }
                };
                so.send("bounce", point, pair);
            });
            steps.push(function(): void {
                // The server's change of "typed" to an object of an
                // aliased class.
                var told: Boolean = false;
                so.addEventListener(SyncEvent.SYNC, function(e: SyncEvent): void {
                    for each (var change: Object in e.changeList) {
                        if (change.name != "typed" || told) continue;
                        told = true;
                        trace(label + "shared object change: a Point " + (so.data.typed is Point) + ", x " +
                              so.data.typed.x);
                        next();
                    }
                });
                so.data.askTyped = 1;
            });
            steps.push(function(): void {
                // The server's change of "copy" to the bytes the client
                // sent for "payload"; values the server left alone stay
                // what script made them.
                var told: Boolean = false;
                so.addEventListener(SyncEvent.SYNC, function(e: SyncEvent): void {
                    for each (var change: Object in e.changeList) {
                        if (change.name != "copy" || told) continue;
                        told = true;
                        trace(label + "shared object copy: a Point " + (so.data.copy is Point) + ", x " +
                              so.data.copy.x + ", held still the pair " + (so.data.held === pair) + " of " +
                              (so.data.held[0] is Point));
                        nc.call("lastHex", null);
                    }
                });
                so.data.payload = point;
            });
            steps.push(function(): void {
                // Only what script changed goes to the server: the values
                // the server set ("typed", "copy") never come back to it
                // as changes, however the data copy them.
                later(function(): void {
                    nc.call("changeNames", null);
                });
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

class Box {
    public var inner: *;
}

class Refusing {
    public function get x(): Number {
        throw new Error("x is not to be read");
    }
    public function set x(value: Number): void {
    }
}
