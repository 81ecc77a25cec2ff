// A server calling the client's methods over the scripted server of
// net_peer.py: a name the client lacks calls nothing, a property that is no
// function and a method that throws each give one "asyncError" 2095 naming
// the connection's class and the method, 60 arguments all arrive; on a
// connection that is its own client the server cannot run the class's own
// members (call, close, connect), while a method of a content subclass
// runs. A call of more values than a message may carry is refused whole. Each step waits for an echo sent after the server's call, so the
// order is fixed. Then a result the server sends in the newer encoding
// after its switch marker, and, on a connection of each encoding, an object
// the client's method returns reaching the server as an object (a movie
// clip in it as undefined).
package {
    import vantel.display.MovieClip;
    import vantel.display.Sprite;
    import vantel.events.AsyncErrorEvent;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.Responder;

    public class Main extends Sprite {
        private var steps: Array;
        private var nc: OwnConnection;
        private var port: String;
        private var throwsCalled: int = 0;
        private var errors: int = 0;

        public function next(): void {
            if (steps.length) steps.shift()();
        }

        // The server's call, then an echo whose answer says what came of it.
        private function serverCalls(method: String, count: int, label: String): void {
            nc.call("callMe", null, method, count);
            nc.call("echo", new Responder(function(v: *): void {
                trace(label + ": asyncErrors " + errors + ", connected " + nc.connected);
                next();
            }), 1);
        }

        // A connection of that encoding asks the server to call its client's
        // fromServer, whose answer the server sends back to heard.
        private function askWith(encoding: uint, then: Function): void {
            var c: NetConnection = new NetConnection();
            c.objectEncoding = encoding;
            c.client = {
                fromServer: function(s: String): Object {
                    return {back: s, n: 2, inner: {k: "v"}, clip: new MovieClip()};
                },
                heard: function(v: *): void {
                    trace("encoding " + encoding + ": the server got back: back " + v.back + ", n " + v.n +
                          ", inner.k " + v.inner.k + ", clip " + v.clip);
                    c.call("bye", null);
                }
            };
            c.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("encoding " + encoding + " netStatus " + e.info.code);
                if (e.info.code == "NetConnection.Connect.Success") c.call("ask", null);
                if (e.info.code == "NetConnection.Connect.Closed" && then != null) then();
            });
            c.connect("rtmp://127.0.0.1:" + port + "/app");
        }

        public function Main() {
            port = loaderInfo.url.split("?")[1].split("=")[1];
            var self: Main = this;
            var client: Object = {
                notAFunction: 5,
                throws: function(): void {
                    self.throwsCalled++;
                    throw new Error("thrown by the client");
                },
                heard: function(v: *): void {
                    trace("the server heard: " + v);
                    self.next();
                },
                many: function(... values): void {
                    var sum: Number = 0;
                    for each (var v: Number in values) sum += v;
                    trace("many: " + values.length + " arguments, the last " + values[values.length - 1] +
                          ", sum " + sum);
                }
            };
            nc = new OwnConnection();
            nc.client = client;
            nc.addEventListener(AsyncErrorEvent.ASYNC_ERROR, function(e: AsyncErrorEvent): void {
                errors++;
                trace("asyncError " + e.errorID + ": " + e.text + " (" + (e.error ? e.error.message : "no error") + ")");
            });
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("netStatus " + e.info.code);
                if (e.info.code == "NetConnection.Connect.Success") next();
                // The server closed it on "bye".
                if (e.info.code == "NetConnection.Connect.Closed") next();
            });
            steps = [
                function(): void { serverCalls("missing", 0, "a missing method"); },
                function(): void { serverCalls("notAFunction", 0, "a property that is no function"); },
                function(): void { serverCalls("throws", 0, "a method that throws"); },
                function(): void {
                    trace("  throws ran " + throwsCalled + " time");
                    serverCalls("many", 60, "60 arguments");
                },
                // 61 arguments fill the 64 values a message may carry; a
                // call of 62 is refused whole, and a server that asked for
                // an answer is told so.
                function(): void { serverCalls("many", 61, "61 arguments"); },
                function(): void { serverCalls("many", 62, "62 arguments"); },
                function(): void { nc.call("callMeAsking", null, "many", 62); },
                function(): void {
                    nc.client = nc;
                    errors = 0;
                    serverCalls("call", 2, "the class's call on a connection that is its own client");
                },
                function(): void { serverCalls("connect", 1, "its connect"); },
                function(): void { serverCalls("close", 0, "its close"); },
                function(): void { serverCalls("fromSubclass", 2, "a subclass method"); },
                function(): void {
                    nc.call("newer", new Responder(function(v: *): void {
                        trace("a result in the newer encoding: " + (v ? v.k : v));
                        next();
                    }));
                },
                function(): void { nc.call("bye", null); },
                function(): void {
                    // What the client's method returns reaches the server
                    // as an object, in each encoding.
                    askWith(0, function(): void { askWith(3, null); });
                }
            ];
            nc.connect("rtmp://127.0.0.1:" + port + "/app");
        }
    }
}

import vantel.net.NetConnection;

class OwnConnection extends NetConnection {
    public function fromSubclass(a: Number, b: Number): void {
        trace("fromSubclass ran with " + a + " and " + b);
    }
}
