// An AAC file in an MP4 box ('.m4a', mono 44.1 kHz) played by name to its
// end; sound_wav_check.py compares what is heard with ffmpeg's decoding.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        public function Main() {
            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            var ns: NetStream = new NetStream(nc);
            ns.client = {onMetaData: function(info: Object): void {}};
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace(e.info.code);
            });
            ns.play("net_stream_file.m4a");
        }
    }
}
