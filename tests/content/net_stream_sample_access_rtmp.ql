// A server's stream may be read in the mix only where the server says so
// ("|RtmpSampleAccess"), whatever the domains: while the scripted server's
// "pcm" plays, SoundMixer.computeSpectrum raises SecurityError 2123 ("no
// policy file granted access"); its "pcm-granted", the same sound after the
// server lets script read its audio, reads as sound.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.media.SoundMixer;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var nc: NetConnection;
        private var ns: NetStream;
        private var names: Array = ["pcm", "pcm-granted"];
        private var name: String;
        private var full: Boolean;
        private var followed: int;
        private var heard: Boolean;
        private var refusals: Object;

        public function Main() {
            var port: String = loaderInfo.url.split("scripted=")[1];
            nc = new NetConnection();
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                if (e.info.code == "NetConnection.Connect.Success") next();
            });
            nc.connect("rtmp://127.0.0.1:" + port + "/app");
            addEventListener(Event.ENTER_FRAME, follow);
        }

        private function next(): void {
            if (ns) ns.close();
            ns = null;
            if (names.length == 0) {
                removeEventListener(Event.ENTER_FRAME, follow);
                nc.close();
                trace("done");
                return;
            }
            name = names.shift();
            full = false;
            followed = 0;
            heard = false;
            refusals = {};
            ns = new NetStream(nc);
            ns.bufferTime = 0.5;
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                if (e.info.code == "NetStream.Buffer.Full") full = true;
            });
            ns.play(name);
        }

        private function follow(e: Event): void {
            if (!ns || !full) return;
            ++followed;
            try {
                var spectrum: ByteArray = new ByteArray();
                SoundMixer.computeSpectrum(spectrum);
                while (spectrum.bytesAvailable >= 4)
                    if (spectrum.readFloat() != 0) heard = true;
            } catch (error: SecurityError) {
                refusals[error.errorID + " " + error.name] = true;
            }
            if (followed < 30) return;
            var refused: Array = [];
            for (var k: String in refusals) refused.push(k);
            trace(name + ": sound read " + heard + ", refused " + (refused.length ? refused.join(", ") : "never"));
            next();
        }
    }
}
