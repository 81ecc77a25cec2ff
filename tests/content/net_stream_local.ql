// NetStream on the progressive connection of a null command: the
// constructor's checks, play's argument and protocol checks, the
// appended-bytes mode that play(null) enters, the client, the sound
// transform, the buffer time's floor and dispose.
package {
    import vantel.display.Sprite;
    import vantel.media.SoundTransform;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.utils.ByteArray;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        private function attempt(label: String, work: Function): void {
            try {
                var value: * = work();
                trace(label + ": " + value);
            } catch (e: Error) {
                trace(label + ": " + getQualifiedClassName(e) + " " + e.errorID + " " + e.message);
            }
        }

        public function Main() {
            attempt("no connection", function(): * { return new NetStream(null); });
            var nc: NetConnection = new NetConnection();
            attempt("not connected", function(): * { return new NetStream(nc); });
            nc.connect(null);
            attempt("direct connections on a null connection",
                    function(): * { return new NetStream(nc, NetStream.DIRECT_CONNECTIONS); });
            attempt("a group on a null connection", function(): * { return new NetStream(nc, "G:0100"); });
            var ns: NetStream = new NetStream(nc);
            trace("made: time " + ns.time + ", bufferTime " + ns.bufferTime + ", objectEncoding " +
                  ns.objectEncoding + ", checkPolicyFile " + ns.checkPolicyFile + ", codecs " + ns.videoCodec +
                  " " + ns.audioCodec);
            attempt("play()", function(): * { ns.play(); });
            attempt("play asfunction", function(): * { ns.play("ASFUNCTION:x"); });
            var bytes: ByteArray = new ByteArray();
            bytes.writeUTFBytes("QVD");
            bytes.position = 2;
            attempt("appendBytes before play(null)", function(): * { ns.appendBytes(bytes); return "appended"; });
            attempt("play(null)", function(): * { ns.play(null); return "playing"; });
            attempt("appendBytes", function(): * { ns.appendBytes(bytes); return "appended"; });
            attempt("appendBytes(null)", function(): * { ns.appendBytes(null); });
            attempt("appendBytesAction RESETBEGIN", function(): * { ns.appendBytesAction("RESETBEGIN"); });
            attempt("appendBytesAction resetBegin",
                    function(): * { ns.appendBytesAction("resetBegin"); return "reset"; });
            trace("client is the stream: " + (ns.client == ns));
            attempt("client = 5", function(): * { ns.client = 5; });
            attempt("client = null", function(): * { ns.client = null; });
            var handler: Object = {};
            ns.client = handler;
            trace("client is the object: " + (ns.client == handler));
            ns.client = ns;
            trace("client is the stream again: " + (ns.client == ns));
            var fresh: SoundTransform = ns.soundTransform;
            trace("fresh transform: volume " + fresh.volume + ", pan " + fresh.pan + ", a new one each read " +
                  (fresh != ns.soundTransform));
            var half: SoundTransform = new SoundTransform(0.5);
            half.leftToRight = 0.25;
            ns.soundTransform = half;
            trace("transform: volume " + ns.soundTransform.volume + ", leftToRight " +
                  ns.soundTransform.leftToRight + ", rightToRight " + ns.soundTransform.rightToRight);
            ns.soundTransform = null;
            trace("after a null transform: volume " + ns.soundTransform.volume);
            ns.bufferTime = 0;
            trace("bufferTime = 0: " + ns.bufferTime);
            ns.bufferTime = 7.5;
            trace("bufferTime = 7.5: " + ns.bufferTime);
            ns.bufferTime = -3;
            trace("bufferTime = -3: " + ns.bufferTime);
            ns.checkPolicyFile = true;
            ns.inBufferSeek = true;
            ns.maxPauseBufferTime = 40;
            ns.backBufferTime = -1;
            trace("settings: checkPolicyFile " + ns.checkPolicyFile + ", inBufferSeek " + ns.inBufferSeek +
                  ", maxPauseBufferTime " + ns.maxPauseBufferTime + ", backBufferTime " + ns.backBufferTime);
            attempt("dispose", function(): * { ns.dispose(); return "disposed"; });
            attempt("dispose again", function(): * { ns.dispose(); return "disposed"; });
            trace("after dispose: time " + ns.time + ", maxPauseBufferTime " + ns.maxPauseBufferTime);
            attempt("appendBytes after dispose", function(): * { ns.appendBytes(bytes); return "appended"; });
            ns.play(null);
            attempt("appendBytes after a new play(null)", function(): * { ns.appendBytes(bytes); return "appended"; });
            ns.close();
            trace("done");
        }
    }
}
