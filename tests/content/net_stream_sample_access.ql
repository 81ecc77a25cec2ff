// Whether script may read a stream's sound in the mix, as the content of
// 127.0.0.1 plays files by URL on the real clock: SoundMixer.computeSpectrum
// reads the sound of a file of its own site, and refuses with a
// SecurityError while a file of another site (127.0.0.2) plays, also when
// its own site redirects the download there. Asked to check the policy
// file, a site whose policy grants every domain (127.0.0.2) may be read and
// one whose policy grants nobody (127.0.0.4) may not.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.media.SoundMixer;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var port: String;
        private var plays: Array;
        private var nc: NetConnection;
        private var ns: NetStream;
        private var label: String;
        private var full: Boolean;
        private var followed: int;
        private var heard: Boolean;
        private var refusals: Object;

        public function Main() {
            port = loaderInfo.url.split("/")[2].split(":")[1];
            plays = [["its own site", "127.0.0.1", "/files/net_stream_pause.qvd", false],
                     ["another site", "127.0.0.2", "/files/net_stream_pause.qvd", false],
                     ["its own site, redirected to another", "127.0.0.1",
                      "/moved?to=127.0.0.2&file=net_stream_pause.qvd", false],
                     ["another site, checkPolicyFile, granted", "127.0.0.2", "/files/net_stream_pause.qvd", true],
                     ["a site that grants nobody, checkPolicyFile", "127.0.0.4", "/files/net_stream_pause.qvd",
                      true]];
            nc = new NetConnection();
            nc.connect(null);
            addEventListener(Event.ENTER_FRAME, follow);
            next();
        }

        private function next(): void {
            if (ns) ns.close();
            ns = null;
            if (plays.length == 0) {
                removeEventListener(Event.ENTER_FRAME, follow);
                trace("done");
                return;
            }
            var play: Array = plays.shift();
            label = play[0];
            full = false;
            followed = 0;
            heard = false;
            refusals = {};
            ns = new NetStream(nc);
            ns.checkPolicyFile = play[3];
            ns.bufferTime = 0.5;
            ns.client = {onMetaData: function(info: Object): void {}};
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                if (e.info.code == "NetStream.Buffer.Full") full = true;
                if (e.info.code == "NetStream.Play.StreamNotFound") trace(label + ": not found");
            });
            ns.play("http://" + play[1] + ":" + port + play[2]);
        }

        private function follow(e: Event): void {
            if (!ns || !full) return;
            // From 0.3 s on, while the file's sound plays.
            if (ns.time >= 0.3) {
                ++followed;
                try {
                    var spectrum: ByteArray = new ByteArray();
                    SoundMixer.computeSpectrum(spectrum);
                    while (spectrum.bytesAvailable >= 4)
                        if (spectrum.readFloat() != 0) heard = true;
                } catch (error: SecurityError) {
                    refusals[error.errorID + " " + error.name] = true;
                }
            }
            if (followed < 40 && ns.time < 3) return;
            var refused: Array = [];
            for (var k: String in refusals) refused.push(k);
            refused.sort();
            trace(label + ": sound read " + heard + ", refused " + (refused.length ? refused.join(", ") : "never"));
            next();
        }
    }
}
