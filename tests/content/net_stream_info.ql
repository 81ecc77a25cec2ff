// A 3GP file made by ffmpeg (AAC and timed text, an XMP packet written by
// exiftool) played by name: the client hears onMetaData, onXMPData and each
// text sample's onTextData; the stream's info carries the metadata and XMP
// objects from the messages' bytes once they came, the same objects on
// every read, until a failed play releases them. A 25 fps clip appended to
// a stream while the player runs at 100 frames a second reads a currentFPS
// of 25. A NetMonitor of the content hears "netStreamCreate" for each
// stream it makes.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetMonitorEvent;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetMonitor;
    import vantel.net.NetStream;
    import vantel.net.NetStreamInfo;
    import vantel.net.URLLoader;
    import vantel.net.URLLoaderDataFormat;
    import vantel.net.URLRequest;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var nc: NetConnection;
        private var clip: NetStream;
        private var frames: int = 0;

        private var monitor: NetMonitor;

        public function Main() {
            monitor = new NetMonitor();
            monitor.addEventListener(NetMonitorEvent.NET_STREAM_CREATE, function(e: NetMonitorEvent): void {
                trace("netStreamCreate: a stream " + (e.netStream is NetStream));
            });
            nc = new NetConnection();
            nc.connect(null);
            var ns: NetStream = new NetStream(nc);
            trace("before play: metaData " + ns.info.metaData + ", xmpData " + ns.info.xmpData);
            ns.client = {
                onMetaData: function(info: Object): void {
                    var first: NetStreamInfo = ns.info;
                    var second: NetStreamInfo = ns.info;
                    trace("onMetaData: info.metaData.duration " + Math.round(first.metaData.duration * 10) / 10 +
                          ", the same object on two reads " + (first.metaData == second.metaData) +
                          ", not the client's argument " + (first.metaData != info));
                },
                onXMPData: function(info: Object): void {
                    var packet: String = ns.info.xmpData.data;
                    trace("onXMPData: the title in the packet " + (String(info.data).indexOf("timed text case") > 0) +
                          ", info.xmpData the same packet " + (packet == info.data) + ", the same object twice " +
                          (ns.info.xmpData == ns.info.xmpData));
                },
                onTextData: function(info: Object): void {
                    trace("onTextData: \"" + info.text + "\" of track " + info.trackid);
                }
            };
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                if (e.info.code == "NetStream.Play.Stop") {
                    trace("Play.Stop: metaData.audiocodecid " + ns.info.metaData.audiocodecid + ", xmpData kept " +
                          (ns.info.xmpData != null));
                    ns.play("missing.mp4");
                } else if (e.info.code == "NetStream.Play.StreamNotFound") {
                    trace("StreamNotFound: metaData " + ns.info.metaData + ", xmpData " + ns.info.xmpData);
                    appendClip();
                }
            });
            ns.play("net_stream_info.3gp");
        }

        private function appendClip(): void {
            var loader: URLLoader = new URLLoader();
            loader.dataFormat = URLLoaderDataFormat.BINARY;
            loader.addEventListener(Event.COMPLETE, function(e: Event): void {
                clip = new NetStream(nc);
                clip.client = {onMetaData: function(info: Object): void {}};
                clip.bufferTime = 1;
                clip.play(null);
                clip.appendBytes(loader.data as ByteArray);
                clip.appendBytesAction("endSequence");
                addEventListener(Event.ENTER_FRAME, follow);
            });
            loader.load(new URLRequest("net_stream_info.qvd"));
        }

        private function follow(e: Event): void {
            if (++frames != 120) return;
            removeEventListener(Event.ENTER_FRAME, follow);
            trace("1.2 s into the 25 fps clip at 100 frames a second: time past 0.6 s " + (clip.time > 0.6) +
                  ", currentFPS within 0.5 of 25 " + (Math.abs(clip.currentFPS - 25) <= 0.5));
        }
    }
}
