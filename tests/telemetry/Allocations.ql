package {
    import vantel.display.BitmapData;
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.geom.Point;
    import vantel.media.Sound;
    import vantel.media.SoundChannel;
    import vantel.geom.Rectangle;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.system.LoaderContext;
    import vantel.profiler.Telemetry;
    import vantel.system.System;
    import vantel.utils.ByteArray;

    // Content whose allocations the tool watches: once detailed metrics
    // run it makes 100 Foos in one loop, copies between two bitmaps and
    // appends 20 sound tags of 4,097 bytes to a stream that buffers 30 s
    // (and so holds them), loads a content file of 200,000 bytes from bytes
    // (its length and the root's go to the tool as "game.childBytes" and
    // "game.rootBytes"), lets go of the Foos two frames later, plays a sound
    // on frame 6 and stops it on frame 8, disposes of the second bitmap on
    // frame 10, and ends when the tool sends "game.quit".
    public class Main extends Sprite {
        private var frame:int = 0;
        private var quitAt:int = -1;
        private var foos:Array;
        private var ns:NetStream;
        private var bitmaps:Array;
        private var channel:SoundChannel;
        private var child:Loader;
        private static const CHILD_BYTES:uint = 200000;

        public function Main() {
            Telemetry.registerCommandHandler("game.quit", function(args:Array):Object {
                quitAt = frame;
                return "bye";
            });
            addEventListener(Event.ENTER_FRAME, function(e:Event):void {
                var start:Number = new Date().time;
                while (new Date().time - start < 1) {}
                frame++;
                if (frame == 3) {
                    foos = makeFoos(100);
                    trace("made " + foos.length);
                }
                if (frame == 4) {
                    // Two bitmaps, each copied into once.
                    var a:BitmapData = new BitmapData(600, 600, false, 0xFF0000);
                    var b:BitmapData = new BitmapData(600, 600, false, 0x00FF00);
                    b.copyPixels(a, a.rect, new Point(0, 0));
                    a.copyPixels(b, new Rectangle(0, 0, 500, 400), new Point(10, 20));
                    b.draw(a, null, null, null, new Rectangle(5, 6, 400, 300));
                    // Kept, so that the frame tick's figures count them.
                    bitmaps = [a, b];
                    bufferSound();
                    loadChild();
                }
                if (frame == 5) foos = null;
                if (frame == 6) {
                    // A tenth of a second of silence, played on and on.
                    var pcm:ByteArray = new ByteArray();
                    for (var i:int = 0; i < 4410 * 2; i++) pcm.writeFloat(0);
                    pcm.position = 0;
                    var sound:Sound = new Sound();
                    sound.loadPCMFromByteArray(pcm, 4410, "float", true, 44100);
                    channel = sound.play(0, 1000);
                    trace("playing " + (channel != null));
                }
                if (frame == 8 && channel != null) {
                    channel.stop();
                    trace("stopped");
                }
                if (frame == 10) {
                    // Its pixels go: the tool hears the bitmap smaller.
                    bitmaps[1].dispose();
                    trace("disposed");
                }
                if (quitAt >= 0 && frame > quitAt + 2) System.exit(0);
            });
        }

        private function bufferSound():void {
            var nc:NetConnection = new NetConnection();
            nc.connect(null);
            ns = new NetStream(nc);
            ns.client = {onSeekPoint: function(... rest):void {}};
            ns.bufferTime = 30;
            ns.play(null);
            var bytes:ByteArray = new ByteArray();
            bytes.writeUTFBytes("QVD");
            bytes.writeByte(1);
            bytes.writeByte(4);
            bytes.writeUnsignedInt(9);
            bytes.writeUnsignedInt(0);
            for (var i:int = 0; i < 20; i++) {
                // Linear PCM, 44 kHz, 16-bit stereo: 1,024 samples a tag.
                var time:int = i * 23;
                bytes.writeByte(8);
                bytes.writeByte(0);
                bytes.writeShort(4097);
                bytes.writeByte(time >> 16);
                bytes.writeShort(time & 0xFFFF);
                bytes.writeByte(0);
                bytes.writeByte(0);
                bytes.writeShort(0);
                bytes.writeByte(0x3F);
                for (var k:int = 0; k < 1024; k++) bytes.writeInt(0);
                bytes.writeUnsignedInt(11 + 4097);
            }
            ns.appendBytes(bytes);
        }

        // An uncompressed content file of CHILD_BYTES bytes: its header, a
        // QL3 file-attributes tag, one filler tag that no player reads, one
        // frame.
        private function loadChild():void {
            var bytes:ByteArray = new ByteArray();
            bytes.endian = "littleEndian";
            bytes.writeUTFBytes("UQV");
            bytes.writeByte(10);
            bytes.writeUnsignedInt(CHILD_BYTES);
            bytes.writeByte(0);
            bytes.writeShort(24 << 8);
            bytes.writeShort(1);
            bytes.writeShort(69 << 6 | 4);
            bytes.writeUnsignedInt(8);
            var filler:uint = CHILD_BYTES - bytes.length - 6 - 4;
            bytes.writeShort(1023 << 6 | 0x3F);
            bytes.writeUnsignedInt(filler);
            for (var i:uint = 0; i < filler; i += 4) bytes.writeUnsignedInt(0);
            bytes.length = CHILD_BYTES - 4;
            bytes.position = bytes.length;
            bytes.writeShort(1 << 6);
            bytes.writeShort(0);
            child = new Loader();
            var context:LoaderContext = new LoaderContext();
            context.allowCodeImport = true;
            child.loadBytes(bytes, context);
            Telemetry.sendMetric("game.rootBytes", loaderInfo.bytesTotal);
            Telemetry.sendMetric("game.childBytes", bytes.length);
        }

        private function makeFoos(count:int):Array {
            var made:Array = new Array(count);
            var marker:Number = Telemetry.spanMarker;
            for (var i:int = 0; i < count; i++) made[i] = new Foo(i);
            // Sent from two methods deep: the frame listener and this one.
            Telemetry.sendSpanMetric("game.made", marker);
            return made;
        }
    }
}

class Foo {
    public var n:int;
    public function Foo(n:int) { this.n = n; }
}
