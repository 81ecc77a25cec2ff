// QVD files made by ffmpeg played by name from a loopback HTTP server that
// sends them in ways a network does (the size change each brings is left
// out of the trace: it comes before or after Buffer.Full). Eight seconds of Spark video with a
// pause of 6 s after three quarters of the file: the stream starts from
// its buffer, runs empty at the underrun ("NetStream.Buffer.Empty") and is
// full again once the rest came ("NetStream.Buffer.Full"), then plays to
// its end. Two seconds of Spark video and PCM without a length, the
// connection closed at its end, play to the end; and so does the same
// without a length and its last tag cut short (every complete tag plays,
// then "NetStream.Play.Stop"). The bytes loaded at the underrun are those
// sent before the pause (twelve writes of 4 KB). Two seconds paused 2 s
// after nine writes: part of it loaded at the start, and full only once
// all of it came (a download buffers at least 2 s, whatever bufferTime). An AAC file in an MP4 box
// whose 'moov' comes last, paused 1.5 s before it, starts only once all of
// it arrived.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var files: Array = ["/stream/net_stream_http_slow.qvd?at=49977&pause=6000",
                                    "/stream/net_stream_decode.qvd?unsized=1",
                                    "/stream/net_stream_decode.qvd?unsized=1&cut=7",
                                    "/stream/net_stream_file.m4a?at=8486&pause=1500",
                                    "/stream/net_stream_decode.qvd?at=40000&pause=2000"];
        private var nc: NetConnection;
        private var ns: NetStream;
        private var longest: Number = 0;

        public function Main() {
            nc = new NetConnection();
            nc.connect(null);
            next();
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                if (ns && ns.time > longest) longest = ns.time;
            });
        }

        private function next(): void {
            if (files.length == 0) {
                trace("done");
                return;
            }
            var name: String = files.shift();
            trace("play " + name);
            longest = 0;
            ns = new NetStream(nc);
            ns.bufferTime = 0.5;
            ns.client = {onMetaData: function(info: Object): void {}};
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                var code: String = e.info.code;
                if (code == "NetStream.Buffer.Flush" || code == "NetStream.Video.DimensionChange") return;
                trace("  " + code);
                if (code == "NetStream.Buffer.Empty" || (code == "NetStream.Play.Start" && name.indexOf(".m4a") >= 0) ||
                    (code == "NetStream.Buffer.Full" && name.indexOf("pause=2000") >= 0))
                    trace("    bytes loaded " + ns.bytesLoaded + " of " + ns.bytesTotal);
                if (code == "NetStream.Play.Start" && name.indexOf("pause=2000") >= 0)
                    trace("    some loaded, not all: " + (ns.bytesLoaded > 0 && ns.bytesLoaded < ns.bytesTotal));
                if (code == "NetStream.Play.Stop") {
                    trace("  time reached, in half seconds: " + Math.floor(longest * 2) / 2);
                    ns.close();
                    next();
                }
            });
            ns.play(name);
        }
    }
}
