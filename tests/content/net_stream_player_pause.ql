// A NetStream playing a download paused with the player: the loopback peer
// sends twenty rounds of a four-second file, 4 KB every 10 ms, and keeps the
// longest time one of its writes waited for the player to read. In the
// background the player is paused for four seconds, and its stream with
// it: the peer's writes are held back for most of the pause (once the
// socket's buffers are full). Back in the foreground the stream reads on.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.ThrottleEvent;
    import vantel.events.ThrottleType;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.net.URLLoader;
    import vantel.net.URLRequest;

    public class Main extends Sprite {
        private var ns: NetStream;
        private var frames: int = 0;
        private var resumedAt: int = -1;
        private var loadedAtResume: Number = 0;

        public function Main() {
            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            ns = new NetStream(nc);
            ns.client = {onMetaData: function(info: Object): void {}};
            ns.play("/stream/net_stream_pause.qvd?loops=20&every=10&key=p");
            addEventListener(ThrottleEvent.THROTTLE, function (e: ThrottleEvent): void {
                if (e.state == ThrottleType.PAUSE)
                    trace("paused with part of the file loaded: " + (ns.bytesLoaded > 0 && ns.bytesLoaded < ns.bytesTotal));
                if (e.state == ThrottleType.RESUME) {
                    trace("resumed");
                    resumedAt = frames;
                    loadedAtResume = ns.bytesLoaded;
                }
            });
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                if (++frames != resumedAt + 50 || resumedAt < 0) return;
                trace("loaded on after the resume: " + (ns.bytesLoaded > loadedAtResume));
                var loader: URLLoader = new URLLoader();
                loader.addEventListener(Event.COMPLETE, function (e: Event): void {
                    var waited: int = int(String(loader.data).split(" ")[1]);
                    trace("a write of the peer waited over 2 s: " + (waited > 2000));
                    ns.close();
                    trace("done");
                });
                loader.load(new URLRequest("/sent?key=p"));
            });
        }
    }
}
