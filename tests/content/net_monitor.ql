// NetMonitor: the streams of every connection of the content's own domain,
// the newest connection first and each connection's newest stream first;
// a stream made later is listed by the same monitor; the groups' stream
// on a serverless "rtmfp:" connection is one of them.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetMonitor;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var monitor: NetMonitor = new NetMonitor();
        private var names: Array = [];

        private function list(when: String, streams: Array): void {
            var listed: Vector.<NetStream> = monitor.listStreams();
            var seen: Array = [];
            for each (var s: NetStream in listed) {
                var at: int = streams.indexOf(s);
                seen.push(at < 0 ? "unknown" : names[at]);
            }
            trace(when + ": " + listed.length + " [" + seen.join(", ") + "]");
        }

        public function Main() {
            var files: NetConnection = new NetConnection();
            files.connect(null);
            var first: NetStream = new NetStream(files);
            var second: NetStream = new NetStream(files);
            names = ["first", "second"];
            var streams: Array = [first, second];
            list("two of the file connection", streams);

            var nc: NetConnection = new NetConnection();
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace(e.info.code);
                if (e.info.code != "NetConnection.Connect.Success") return;
                var grouped: NetStream = new NetStream(nc, "G:01010103");
                names.push("grouped");
                streams.push(grouped);
                list("with the group's stream", streams);
            });
            nc.connect("rtmfp:");
        }
    }
}
