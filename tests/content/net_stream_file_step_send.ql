// A stream of a null connection playing a file takes step and send as the
// stream engine gets them and carries out neither: stepping needs frames
// held in the buffer of a server stream, and data messages go out on a
// published stream only. The player's log tells each once a stream
// (step(-3) and a send of its handler name and two numbers, as three
// values; a step of 0 frames is not told). Playback goes on undisturbed:
// no step status comes, the client hears nothing of the send, the time
// keeps running and the file plays to its end.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var ns: NetStream;
        private var stepped: Number = -1;
        private var heard: Array = [];

        public function Main() {
            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            ns = new NetStream(nc);
            ns.client = {
                onText: function(... rest): void {
                    heard.push("onText " + rest.join(" "));
                }
            };
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                var code: String = e.info.code;
                if (code.indexOf("NetStream.Step") == 0 || code.indexOf("NetStream.Seek") == 0)
                    heard.push(code);
                if (code == "NetStream.Play.Stop") finish();
            });
            ns.play("net_stream_decode.qvd");
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            if (stepped >= 0 || ns.time <= 0.2) return;
            stepped = ns.time;
            trace("playing before the calls: " + (stepped > 0));
            ns.step(0);
            ns.step(-3);
            ns.step(-3);
            ns.send("onText", 1, 2);
            ns.send("onText", 3, 4);
            trace("the calls raised nothing, time unchanged by them: " + (ns.time >= stepped));
        }

        private function finish(): void {
            removeEventListener(Event.ENTER_FRAME, onFrame);
            trace("calls made: " + (stepped >= 0) + ", time went on past them to the end: " +
                  (ns.time > stepped && ns.time > 1.5));
            trace("heard: " + (heard.length ? heard.join(", ") : "nothing"));
            ns.close();
            trace("done");
        }
    }
}
