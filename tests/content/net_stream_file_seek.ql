// Seeks of a local file at content version 10: a negative seek and the
// eleventh of one frame give "NetStream.Seek.Failed" at once, the others
// land (Seek.Notify): the buffer fills again from the target (Buffer.Full,
// then the data's end again) and the file plays on to
// "NetStream.Play.Stop", with a Buffer.Flush of its own right before it at
// this version (after the one of the data's end); in the appended-bytes
// mode a negative seek gives
// Seek.Notify with its negative seekPoint in seconds.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var notifies: int = 0;
        private var seeked: Boolean = false;

        public function Main() {
            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            var appended: NetStream = new NetStream(nc);
            appended.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("appended: " + e.info.code + (e.info.seekPoint !== undefined ? " seekPoint " + e.info.seekPoint : ""));
            });
            appended.play(null);
            appended.seek(-0.5);

            var ns: NetStream = new NetStream(nc);
            ns.bufferTime = 0.5;
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                var code: String = e.info.code;
                if (code == "NetStream.Seek.Notify") {
                    ++notifies;
                    return;
                }
                trace(code);
                if (code == "NetStream.Buffer.Full" && !seeked) {
                    seeked = true;
                    ns.seek(-1);
                    for (var i: int = 0; i < 11; ++i) ns.seek(0.2);
                    trace("seeks made");
                } else if (code == "NetStream.Play.Stop") {
                    trace("seek notices: " + (notifies > 0) + ", time " + (ns.time > 0.8));
                    ns.close();
                }
            });
            ns.play("net_stream_file.m4a");
        }
    }
}
