// play2 and preloadEmbeddedData on streams of a null connection. play2
// with a stream name plays that file; a second play2 on Play.Start of the
// first switches the stream to the second file, which plays to its end;
// options without a name play nothing, and no options raise 2001. The
// preload of an MP4 and of an M4A file hands the client their onMetaData
// and then onPlayStatus with "NetStream.Play.Complete", with no play status
// posted before it. A stream closed in its status handler lets its file go
// by the next tick.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.net.NetStreamPlayOptions;

    public class Main extends Sprite {
        private var nc: NetConnection;
        private var preloads: Array = ["net_stream_file_avc.mp4", "net_stream_file.m4a"];
        // The stream its Play.Stop handler closed: by the next tick it holds
        // no file any more.
        private var closed: NetStream;

        public function Main() {
            nc = new NetConnection();
            nc.connect(null);
            var idle: NetStream = new NetStream(nc);
            idle.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("unnamed options: " + e.info.code);
            });
            var unnamed: NetStreamPlayOptions = new NetStreamPlayOptions();
            unnamed.transition = "swap";
            idle.play2(unnamed);
            try {
                idle.play2(null);
            } catch (e: ArgumentError) {
                trace("play2(null): " + e.errorID);
            }
            switched();
        }

        private function options(name: String): NetStreamPlayOptions {
            var o: NetStreamPlayOptions = new NetStreamPlayOptions();
            o.streamName = name;
            return o;
        }

        private function switched(): void {
            trace("play2 net_stream_decode.qvd");
            var ns: NetStream = new NetStream(nc);
            ns.bufferTime = 0.5;
            var starts: int = 0;
            ns.client = {
                onMetaData: function(info: Object): void {
                    trace("  onMetaData: duration " + Math.round(info.duration * 10) / 10);
                }
            };
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                var code: String = e.info.code;
                if (code == "NetStream.Buffer.Flush" || code == "NetStream.Buffer.Empty") return;
                trace("  " + code);
                if (code == "NetStream.Play.Start" && ++starts == 1) {
                    trace("play2 net_stream_file.m4a");
                    ns.play2(options("net_stream_file.m4a"));
                } else if (code == "NetStream.Play.Stop") {
                    trace("  codecs " + ns.videoCodec + " " + ns.audioCodec + ", bytes " + ns.bytesLoaded + " of " +
                          ns.bytesTotal);
                    ns.close();
                    closed = ns;
                    preload();
                }
            });
            ns.play2(options("net_stream_decode.qvd"));
        }

        private function preload(): void {
            if (preloads.length == 0) {
                trace("done");
                return;
            }
            var name: String = preloads.shift();
            trace("preload " + name);
            var ns: NetStream = new NetStream(nc);
            ns.bufferTime = 0.5;
            ns.client = {
                onMetaData: function(info: Object): void {
                    trace("  onMetaData: duration " + Math.round(info.duration * 10) / 10 + ", tracks " +
                          info.trackinfo.length);
                    if (closed) {
                        trace("  the closed stream holds " + closed.bytesLoaded + " bytes");
                        closed = null;
                    }
                },
                onPlayStatus: function(info: Object): void {
                    trace("  onPlayStatus: " + info.code);
                    ns.close();
                    preload();
                }
            };
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("  " + e.info.code);
            });
            ns.preloadEmbeddedData(options(name));
        }
    }
}
