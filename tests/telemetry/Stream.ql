package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.profiler.Telemetry;
    import vantel.system.System;

    // A local file played to its end with detailed metrics on. Ten frames
    // after "NetStream.Play.Stop" the content sends "stream.held" and closes
    // the stream; ten frames later it sends "stream.closed" and ends. Every
    // unit the stream handed its decoder is still kept for a restart until
    // it closes, so the player's stream memory holds them at the first mark
    // and nothing at the second.
    public class Main extends Sprite {
        private var ns:NetStream;
        private var frame:int = 0;
        private var stoppedAt:int = -1;
        private var closedAt:int = -1;

        public function Main() {
            var nc:NetConnection = new NetConnection();
            nc.connect(null);
            ns = new NetStream(nc);
            ns.bufferTime = 0.5;
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
                trace(e.info.code);
                if (e.info.code == "NetStream.Play.Stop" && stoppedAt < 0) stoppedAt = frame;
            });
            ns.client = {onMetaData: function(info:Object):void {}};
            ns.play("net_stream_decode.qvd");
            addEventListener(Event.ENTER_FRAME, tick);
        }

        private function tick(e:Event):void {
            ++frame;
            if (stoppedAt >= 0 && closedAt < 0 && frame == stoppedAt + 10) {
                Telemetry.sendMetric("stream.held", ns.bytesLoaded);
                ns.close();
                closedAt = frame;
            } else if (closedAt >= 0 && frame == closedAt + 10) {
                Telemetry.sendMetric("stream.closed", 0);
                trace("done");
                System.exit(0);
            }
        }
    }
}
