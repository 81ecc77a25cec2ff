// NetConnection against real peers on loopback, on the real clock: nginx's
// RTMP module (connect, "createStream" answered to a Responder, close) and
// the scripted server of net_peer.py for what real servers do not send
// ("_error" to a status function, a result function that throws, one
// responder for two calls, a status function left out, a second answer to
// one id, a call from the server answered by the client, the vector of a
// call with a null responder, a server's "Close" that the client does not
// define closing the connection, the server's close, an encoding it was
// not asked for), and a port where nothing listens. Each step starts when the
// one before has answered, so the order is fixed.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.events.UncaughtErrorEvent;
    import vantel.net.NetConnection;
    import vantel.net.Responder;

    public class Main extends Sprite {
        private var nginxPort: String;
        private var scriptedPort: String;
        private var steps: Array;
        private var scripted: NetConnection;
        private var again: NetConnection;

        private function scriptedAgain(): NetConnection {
            return again;
        }

        private function status(label: String, nc: NetConnection): void {
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace(label + " netStatus " + e.info.code + " " + e.info.level +
                      (e.info.description ? " \"" + e.info.description + "\"" : "") + " connected " + nc.connected);
                if (e.info.code != "NetConnection.Connect.Success" || label == "scripted" || label == "again") next();
            });
        }

        private function next(): void {
            try {
                if (steps.length) steps.shift()();
            } catch (e: Error) {
                trace("step failed: " + e.errorID + " " + e);
            }
        }

        public function Main() {
            var query: String = loaderInfo.url.split("?")[1];
            nginxPort = loaderInfo.url.split("/")[2].split(":")[1];
            scriptedPort = query.split("=")[1];
            loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR,
                function(e: UncaughtErrorEvent): void {
                    trace("uncaught: " + (e.error as Error).message);
                    e.preventDefault();
                });
            var nginx: NetConnection = new NetConnection();
            nginx.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("nginx netStatus " + e.info.code + " " + e.info.level + " connected " + nginx.connected);
                if (e.info.code == "NetConnection.Connect.Success") {
                    trace("nginx protocol " + nginx.protocol + ", usingTLS " + nginx.usingTLS +
                          ", connectedProxyType " + nginx.connectedProxyType + ", uri " + nginx.uri);
                    nginx.call("createStream", new Responder(function(id: *): void {
                        trace("createStream answered with stream id " + id + " (" + typeof(id) + ")");
                        nginx.close();
                    }));
                } else {
                    next();
                }
            });
            steps = [
                function(): void {
                    scripted = new NetConnection();
                    scripted.client = {
                        fromServer: function(text: String): String {
                            trace("client fromServer " + text);
                            return "answer to " + text;
                        },
                        heard: function(text: *): void {
                            trace("client heard " + text);
                            next();
                        }
                    };
                    status("scripted", scripted);
                    scripted.connect("rtmp://127.0.0.1:" + scriptedPort + "/app");
                },
                function(): void {
                    scripted.call("fail", new Responder(function(r: *): void { trace("fail result " + r); },
                                                        function(info: Object): void {
                                                            trace("fail status " + info.code + " " + info.level);
                                                            next();
                                                        }));
                },
                function(): void {
                    scripted.call("echo", new Responder(function(r: *): void {
                        throw new Error("result function threw on " + r);
                    }), "thrown");
                    scripted.call("echo", new Responder(function(r: *): void {
                        trace("later answer " + r);
                        next();
                    }), "after the throw");
                },
                function(): void {
                    var count: int = 0;
                    var shared: Responder = new Responder(function(r: *): void {
                        trace("shared responder " + r);
                        if (++count == 2) next();
                    });
                    scripted.call("echo", shared, "one");
                    scripted.call("echo", shared, "two");
                },
                function(): void {
                    // No status function: the failure reaches nobody.
                    scripted.call("fail", new Responder(function(r: *): void { trace("unexpected " + r); }));
                    scripted.call("twice", new Responder(function(r: *): void {
                        trace("twice answered " + r);
                        next();
                    }));
                },
                function(): void {
                    scripted.call("ask", null);
                },
                function(): void {
                    scripted.call("echo", null);
                    scripted.call("last", null);
                },
                function(): void {
                    // The client has no "Close": the connection's own close runs.
                    scripted.call("closeYourself", null);
                },
                function(): void {
                    again = new NetConnection();
                    status("again", again);
                    again.connect("rtmp://127.0.0.1:" + scriptedPort + "/app");
                },
                function(): void {
                    // Answers nothing: the server ends the connection.
                    scriptedAgain().call("bye", null);
                },
                function(): void {
                    var encoding: NetConnection = new NetConnection();
                    encoding.objectEncoding = 0;
                    status("encoding", encoding);
                    encoding.connect("rtmp://127.0.0.1:" + scriptedPort + "/badencoding");
                },
                function(): void {
                    var nowhere: NetConnection = new NetConnection();
                    status("nowhere", nowhere);
                    nowhere.connect("rtmp://127.0.0.1:1/app");
                },
                function(): void {
                    trace("done");
                }];
            nginx.connect("rtmp://127.0.0.1:" + nginxPort + "/app");
        }
    }
}
