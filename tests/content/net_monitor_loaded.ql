// Content of a stream of its own, which net_monitor_domains loads from
// another site as a file of this block whose class is LoadedContent: on its
// first frame it makes the stream, lists what its monitor reaches and tells
// its loader (through its shared events); a frame later it allows its
// loader's domain, makes a second stream and says so. Played alone its
// monitor lists its own stream. Its monitor hears "netStreamCreate" for
// both of its streams.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetMonitorEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetMonitor;
    import vantel.net.NetStream;
    import vantel.system.Security;

    public class LoadedContent extends Sprite {
        private var monitor: NetMonitor = new NetMonitor();
        private var mine: NetStream;
        private var later: NetStream;
        private var files: NetConnection;
        private var frame: int = 0;
        // Whose stream is being made (a monitor hears it in its constructor).
        private var making: String = null;

        public function LoadedContent() {
            monitor.addEventListener(NetMonitorEvent.NET_STREAM_CREATE, function(e: NetMonitorEvent): void {
                trace("the loaded content hears netStreamCreate: " + (making ? making : "another's"));
            });
            addEventListener(Event.ENTER_FRAME, step);
        }

        private function step(e: Event): void {
            if (++frame == 1) {
                files = new NetConnection();
                files.connect(null);
                making = "its own";
                mine = new NetStream(files);
                making = null;
                var listed: Vector.<NetStream> = monitor.listStreams();
                var seen: Array = [];
                for each (var s: NetStream in listed) seen.push(s == mine ? "its own" : "another's");
                trace("the loaded content: " + listed.length + " [" + seen.join(", ") + "]");
                loaderInfo.sharedEvents.dispatchEvent(new Event("made"));
                return;
            }
            removeEventListener(Event.ENTER_FRAME, step);
            // The loader's domain, port and all (no loader when played alone).
            if (loaderInfo.loaderURL != loaderInfo.url) Security.allowDomain(loaderInfo.loaderURL);
            trace("the loaded content allows its loader's domain");
            making = "its second";
            later = new NetStream(files);
            making = null;
            loaderInfo.sharedEvents.dispatchEvent(new Event("allowed"));
        }
    }
}

package {
    public class Main extends LoadedContent {}
}
