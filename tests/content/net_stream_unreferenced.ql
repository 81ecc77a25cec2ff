// A stream that nothing in script refers to keeps playing while its
// connection is open: the collector runs right after play (three more
// streams made and dropped beside it, so that no stale slot holds the
// first) and again while the scripted server's 1.6 s of PCM arrive; its
// statuses still come, and its sound is in the mix that
// SoundMixer.computeSpectrum reads (its server lets script read it; a
// stream that plays turns the capture on; nothing else here does). Once the connection has closed it may go.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.media.SoundMixer;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.system.System;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var nc: NetConnection;
        private var frames: int = 0;
        private var full: Boolean = false;
        private var heardInMix: Boolean = false;

        public function Main() {
            var port: String = loaderInfo.url.split("scripted=")[1];
            nc = new NetConnection();
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("connection " + e.info.code);
                if (e.info.code == "NetConnection.Connect.Success") playUnreferenced();
            });
            nc.connect("rtmp://127.0.0.1:" + port + "/app");
        }

        private function playUnreferenced(): void {
            var stream: NetStream = new NetStream(nc);
            stream.addEventListener(NetStatusEvent.NET_STATUS, heard);
            stream.bufferTime = 1;
            stream.play("pcm-granted");
            stream = null;
            var local: NetConnection = new NetConnection();
            local.connect(null);
            for (var i: int = 0; i < 3; i++) new NetStream(local);
            System.gc();
            addEventListener(Event.ENTER_FRAME, follow);
        }

        private function heard(e: NetStatusEvent): void {
            trace("stream " + e.info.code);
            if (e.info.code == "NetStream.Buffer.Full") full = true;
        }

        private function follow(e: Event): void {
            ++frames;
            if (frames == 5) System.gc();
            if (full && !heardInMix) {
                var spectrum: ByteArray = new ByteArray();
                SoundMixer.computeSpectrum(spectrum);
                while (spectrum.bytesAvailable >= 4)
                    if (spectrum.readFloat() != 0) heardInMix = true;
            }
            if (frames < 100) return;
            removeEventListener(Event.ENTER_FRAME, follow);
            trace("its sound in the spectrum while it played: " + heardInMix);
            nc.close();
            System.gc();
            trace("done");
        }
    }
}
