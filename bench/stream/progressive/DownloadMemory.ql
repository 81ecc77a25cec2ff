// A long download into a stream paused at its start: the file named by
// the content's `file` parameter, from the server the content came from.
// The trace marks each step for the driver that measures the player:
// "idle" before the play, "paused" at Play.Start, "loaded" once every byte
// has come, "stopped" at Play.Stop (or "failed CODE"), "closed" after the
// close, then "done".
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var nc: NetConnection;
        private var ns: NetStream;
        private var frames: int = 0;
        private var step: String = "wait";
        private var closedAt: int = 0;

        public function Main() {
            nc = new NetConnection();
            nc.connect(null);
            ns = new NetStream(nc);
            ns.bufferTime = 1;
            ns.client = {onMetaData: function(info: Object): void {}};
            ns.addEventListener(NetStatusEvent.NET_STATUS, status);
            addEventListener(Event.ENTER_FRAME, frame);
        }

        private function status(e: NetStatusEvent): void {
            var code: String = e.info.code;
            if (code == "NetStream.Play.Start" && step == "playing") {
                ns.pause();
                step = "paused";
                trace("paused");
            } else if (code == "NetStream.Play.Stop") {
                trace("stopped at " + Math.round(ns.time) + " s, " + ns.bytesLoaded + " bytes");
                ns.close();
                step = "closed";
                closedAt = frames;
                trace("closed");
            } else if (e.info.level == "error") {
                trace("failed " + code);
                ns.close();
                step = "closed";
                closedAt = frames;
            }
        }

        private function frame(e: Event): void {
            ++frames;
            if (step == "wait" && frames == 100) {
                trace("idle");
            } else if (step == "wait" && frames == 200) {
                step = "playing";
                ns.play(loaderInfo.parameters.file);
            } else if (step == "paused" && frames % 25 == 0) {
                trace("bytes " + ns.bytesLoaded + " of " + ns.bytesTotal);
                if (ns.bytesTotal > 0 && ns.bytesLoaded == ns.bytesTotal) {
                    trace("loaded");
                    step = "resumed";
                    ns.resume();
                }
            } else if (step == "closed" && frames == closedAt + 100) {
                step = "end";
                trace("done");
            }
        }
    }
}
