// NetMonitor across two security domains, on the real clock: the content
// of 127.0.0.1 loads net_monitor_loaded's file from the site 127.0.0.2,
// which makes a stream of its own (a second one later) and talks back through its shared
// events. Each monitor lists only what its content may reach: the loaded
// content's leaves the loader's stream out, the loader's leaves the loaded
// content's out until the loaded content allows the loader's domain; then
// it lists all three, the newest connection first. The loaded content itself is
// refused to the loader until then too. Each monitor hears "netStreamCreate"
// only for a stream its content may reach: the loader's for its own stream,
// not for the loaded content's first one, and for its second, made once the
// loaded content allowed the loader's domain.
package {
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.events.NetMonitorEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetMonitor;
    import vantel.net.NetStream;
    import vantel.net.URLRequest;

    public class Main extends Sprite {
        private var monitor: NetMonitor = new NetMonitor();
        private var mine: NetStream;
        private var making: Boolean = false;
        private var loader: Loader = new Loader();

        private function list(who: String): void {
            var listed: Vector.<NetStream> = monitor.listStreams();
            var seen: Array = [];
            for each (var s: NetStream in listed) seen.push(s == mine ? "its own" : "another's");
            trace(who + ": " + listed.length + " [" + seen.join(", ") + "]");
        }

        // The loaded content itself, as the loader reaches it.
        private function reach(): void {
            try {
                trace("its content: " + (loader.content != null));
            } catch (e: Error) {
                trace("its content: " + e.name + " " + e.errorID);
            }
        }

        public function Main() {
            monitor.addEventListener(NetMonitorEvent.NET_STREAM_CREATE, function(e: NetMonitorEvent): void {
                // Heard inside the stream's constructor: whose it is, the
                // loader knows only while it makes its own.
                trace("the loader hears netStreamCreate: " + (making ? "its own" : "another's"));
            });
            var files: NetConnection = new NetConnection();
            files.connect(null);
            making = true;
            mine = new NetStream(files);
            making = false;
            var port: String = loaderInfo.url.split("/")[2].split(":")[1];
            loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e: IOErrorEvent): void {
                trace("ioError " + e.errorID);
            });
            loader.contentLoaderInfo.sharedEvents.addEventListener("made", function(e: Event): void {
                list("the loader, the loaded content's domain closed");
                reach();
            });
            loader.contentLoaderInfo.sharedEvents.addEventListener("allowed", function(e: Event): void {
                list("the loader, once allowed");
                reach();
                trace("done");
            });
            loader.load(new URLRequest("http://127.0.0.2:" + port + "/files/net_monitor_loaded.qvf"));
            addChild(loader);
        }
    }
}
