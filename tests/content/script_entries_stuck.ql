// Script the player calls between frames, each stopped by the script time
// limit (one second here) with ScriptTimeoutError 1502 when it never
// returns: a setTimeout call-back (reported as uncaught), a stream
// client's onMetaData (the error reaches the stream as "asyncError" 2095)
// and the addChild of a loaded file's requested parent (an "asyncError"
// 2195 on the loader, the content left in the loader). After each the
// player goes on: the next frame comes, the stream plays on to its end and
// the load completes.
package {
    import vantel.utils.ByteArray;

    public class FileBytes extends ByteArray {}
}

package {
    import vantel.display.DisplayObject;
    import vantel.display.Sprite;

    public class Spinning extends Sprite {
        public var spin: Function;

        override public function addChild(child: DisplayObject): DisplayObject {
            spin("a requested parent's addChild");
            return child;
        }
    }
}

package {
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.AsyncErrorEvent;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.errors.ScriptTimeoutError;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.system.LoaderContext;
    import vantel.utils.setTimeout;

    public class Main extends Sprite {
        private var stuck: String = null;
        private var loaded: String = null;
        private var steps: Array;
        private var nc: NetConnection;
        private var ns: NetStream;

        private function spin(label: String): void {
            stuck = label;
            trace(label + ": spinning");
            while (true) {}
        }

        private function next(): void {
            if (steps.length) steps.shift()();
        }

        public function Main() {
            var self: Main = this;
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                if (stuck != null) {
                    trace(stuck + ": stopped, the next frame came");
                    stuck = null;
                    // The time-out ends the first step; the others end with
                    // their stream or load.
                    if (steps.length == 2) next();
                }
                if (loaded == null) return;
                trace(loaded);
                trace("done");
                loaded = null;
            });
            steps = [
                function(): void {
                    nc = new NetConnection();
                    nc.connect(null);
                    ns = new NetStream(nc);
                    ns.client = {
                        onMetaData: function(info: Object): void { self.spin("a stream client's onMetaData"); }
                    };
                    ns.addEventListener(AsyncErrorEvent.ASYNC_ERROR, function(e: AsyncErrorEvent): void {
                        trace("asyncError: " + e.text + ", " + (e.error is ScriptTimeoutError ? "ScriptTimeoutError" : "no time-out"));
                    });
                    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                        if (e.info.code != "NetStream.Play.Stop") return;
                        trace("the stream played to its end");
                        ns.close();
                        next();
                    });
                    ns.play("net_stream_file.m4a");
                },
                function(): void {
                    var parent: Spinning = new Spinning();
                    parent.spin = self.spin;
                    var loader: Loader = new Loader();
                    loader.contentLoaderInfo.addEventListener(AsyncErrorEvent.ASYNC_ERROR,
                                                              function(e: AsyncErrorEvent): void {
                        trace("asyncError: " + e.text + ", " +
                              (e.error is ScriptTimeoutError ? "ScriptTimeoutError" : "no time-out"));
                    });
                    loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e: Event): void {
                        loaded = "the load completed, the content in the loader " + (loader.content.parent == loader);
                    });
                    var context: LoaderContext = new LoaderContext();
                    context.requestedContentParent = parent;
                    loader.loadBytes(new FileBytes(), context);
                }
            ];
            setTimeout(function(): void { self.spin("a setTimeout call-back"); }, 20);
        }
    }
}
