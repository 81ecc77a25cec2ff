// An AAC file in an MP4 box ('.m4a', mono 44.1 kHz) and then an MP3 track in
// a QuickTime box ('.mov', mono 44.1 kHz, a rising tone) played by name,
// each to its end; sound_wav_check.py compares what is heard with ffmpeg's
// decoding of each.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var nc: NetConnection;
        private var files: Array = ["net_stream_file.m4a", "net_stream_file_mp3.mov"];

        public function Main() {
            nc = new NetConnection();
            nc.connect(null);
            next();
        }

        private function next(): void {
            if (files.length == 0) return;
            var name: String = files.shift();
            trace(name);
            var ns: NetStream = new NetStream(nc);
            ns.client = {
                onMetaData: function(info: Object): void {
                    trace("  onMetaData: audio " + info.audiocodecid + " " + info.audiosamplerate + " Hz");
                }
            };
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("  " + e.info.code);
                if (e.info.code == "NetStream.Play.Stop") {
                    ns.close();
                    next();
                }
            });
            ns.play(name);
        }
    }
}
