// Script the server's messages run, each stopped by the script time limit
// (one second here) with ScriptTimeoutError 1502 when it never returns: a
// client method the server calls (the error reaches the connection as
// "asyncError" 2095), one the server asks an answer of (the server gets an
// error answer), and a responder of a call's result (reported as uncaught).
// After each the player goes on: the next frame comes, and the connection
// still carries the next call.
package {
    import vantel.display.Sprite;
    import vantel.events.AsyncErrorEvent;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.errors.ScriptTimeoutError;
    import vantel.net.NetConnection;
    import vantel.net.Responder;

    public class Main extends Sprite {
        private var nc: NetConnection;
        private var steps: Array;
        private var stuck: String = null;

        private function spin(label: String): void {
            stuck = label;
            trace(label + ": spinning");
            while (true) {}
        }

        private function next(): void {
            if (steps.length) steps.shift()();
        }

        public function Main() {
            var port: String = loaderInfo.url.split("?")[1].split("=")[1];
            var self: Main = this;
            nc = new NetConnection();
            nc.client = {
                spin: function(... values): void { self.spin("a client method the server calls"); },
                // Asked for an answer: the server's "heard" with what it got
                // goes on.
                spinAsked: function(... values): void {
                    trace("a client method the server asks: spinning");
                    while (true) {}
                },
                heard: function(v: *): void {
                    trace("the server heard: " + v);
                    self.next();
                }
            };
            nc.addEventListener(AsyncErrorEvent.ASYNC_ERROR, function(e: AsyncErrorEvent): void {
                trace("asyncError: " + e.text + ", " + (e.error is ScriptTimeoutError ? "ScriptTimeoutError" : "no time-out"));
            });
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("netStatus " + e.info.code);
                if (e.info.code == "NetConnection.Connect.Success") next();
                if (e.info.code == "NetConnection.Connect.Closed") trace("done");
            });
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                if (stuck == null) return;
                trace(stuck + ": stopped, the next frame came");
                stuck = null;
                nc.call("echo", new Responder(function(v: *): void {
                    trace("the connection goes on: " + v);
                    next();
                }), "echoed");
            });
            steps = [
                function(): void { nc.call("callMe", null, "spin", 0); },
                function(): void { nc.call("callMeAsking", null, "spinAsked", 0); },
                function(): void {
                    nc.call("echo", new Responder(function(v: *): void {
                        self.spin("a responder");
                    }), 1);
                },
                function(): void { nc.call("bye", null); }
            ];
            nc.connect("rtmp://127.0.0.1:" + port + "/app");
        }
    }
}
