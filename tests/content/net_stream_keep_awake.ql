// Under the device shell a playing stream keeps the device awake: the
// idle timer goes off when a stream of appended bytes (3 s of silent PCM)
// starts to play and on again while it is paused and once it is closed. While the application itself keeps
// the device awake (systemIdleMode), a stream that plays and closes leaves
// the timer off; back to "normal" the timer goes on.
package {
    import vantel.desktop.NativeApplication;
    import vantel.desktop.SystemIdleMode;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var nc: NetConnection;
        private var ns: NetStream;
        private var frames: int = 0;
        private var phase: String = "first";

        public function Main() {
            nc = new NetConnection();
            nc.connect(null);
            play();
            addEventListener(Event.ENTER_FRAME, follow);
        }

        private function play(): void {
            ns = new NetStream(nc);
            ns.client = {onMetaData: function(info: Object): void {}};
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                if (e.info.code.indexOf("NetStream.Buffer.") != 0) trace(phase + ": " + e.info.code);
            });
            ns.bufferTime = 1;
            ns.play(null);
            ns.appendBytes(silence());
        }

        // A file of 30 audio tags of 100 ms: 44.1 kHz 16-bit mono PCM.
        private function silence(): ByteArray {
            var file: ByteArray = new ByteArray();
            file.writeUTFBytes("QVD");
            file.writeByte(1);
            file.writeByte(4);
            file.writeUnsignedInt(9);
            file.writeUnsignedInt(0);
            var samples: ByteArray = new ByteArray();
            samples.length = 8820;
            for (var i: int = 0; i < 30; i++) {
                var length: int = 1 + samples.length;
                var time: int = i * 100;
                file.writeByte(8);
                file.writeByte(length >> 16);
                file.writeByte(length >> 8);
                file.writeByte(length);
                file.writeByte(time >> 16);
                file.writeByte(time >> 8);
                file.writeByte(time);
                file.writeByte(0);
                file.writeByte(0);
                file.writeByte(0);
                file.writeByte(0);
                file.writeByte(0x3A);
                file.writeBytes(samples);
                file.writeUnsignedInt(11 + length);
            }
            return file;
        }

        private function follow(e: Event): void {
            ++frames;
            if (phase == "first") {
                if (frames == 20) {
                    trace("paused");
                    ns.pause();
                } else if (frames == 30) {
                    trace("resumed");
                    ns.resume();
                } else if (frames == 40) {
                    trace("closed");
                    ns.close();
                    phase = "kept awake";
                    NativeApplication.nativeApplication.systemIdleMode = SystemIdleMode.KEEP_AWAKE;
                    trace("idle " + NativeApplication.nativeApplication.systemIdleMode);
                    play();
                }
            } else if (frames == 55) {
                NativeApplication.nativeApplication.systemIdleMode = SystemIdleMode.NORMAL;
                trace("idle " + NativeApplication.nativeApplication.systemIdleMode);
            } else if (frames == 60) {
                trace("closed");
                ns.close();
                removeEventListener(Event.ENTER_FRAME, follow);
                trace("done");
            }
        }
    }
}
