// A stream straight between two connections of one player on the case's
// rendezvous server: "a" publishes it for direct connections, "b" plays it
// by "a"'s peer id. "a" sends five texts on the stream's data flow, then
// attaches the microphone of the audio input stand-in, which opens the
// stream's audio flow beside it: the two flows are aligned with a
// synchronisation point, where "b" holds each until both have come to it.
// "a" sends five texts more; "b" has all ten in order and the sound.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.media.Microphone;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var port: String;
        private var a: NetConnection = new NetConnection();
        private var b: NetConnection = new NetConnection();
        private var published: NetStream;
        private var played: NetStream;
        private var texts: Array = [];
        private var sent: int = 0;
        private var finished: Boolean = false;

        public function Main() {
            port = loaderInfo.url.split("/")[2].split(":")[1];
            a.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                if (e.info.code == "NetConnection.Connect.Success") {
                    published = new NetStream(a, NetStream.DIRECT_CONNECTIONS);
                    published.client = {onPeerConnect: function(subscriber: *): Boolean { return true; }};
                    published.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                        if (e.info.code == "NetStream.Publish.Start") b.connect("rtmfp://127.0.0.1:" + port + "/app");
                    });
                    published.publish("x");
                } else if (e.info.code == "NetStream.Connect.Success" && e.info.stream != published) {
                    trace("a has a subscriber");
                    addEventListener(Event.ENTER_FRAME, sendSome);
                }
            });
            b.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                if (e.info.code != "NetConnection.Connect.Success") return;
                played = new NetStream(b, a.nearID);
                played.client = {onText: onText};
                played.play("x");
            });
            a.connect("rtmfp://127.0.0.1:" + port + "/app");
        }

        // One text a frame; the microphone after the fifth.
        private function sendSome(e: Event): void {
            if (sent == 10) return;
            published.send("onText", "text " + sent);
            if (++sent == 5) {
                var microphone: Microphone = Microphone.getMicrophone();
                microphone.setSilenceLevel(0);
                published.attachAudio(microphone);
                trace("a attaches the microphone");
            }
        }

        private function onText(text: String): void {
            texts.push(int(text.split(" ")[1]));
            if (texts.length < 10) return;
            var inOrder: Boolean = true;
            for (var i: int = 0; i < texts.length; ++i)
                if (texts[i] != i) inOrder = false;
            trace("b has ten texts in order " + inOrder);
            addEventListener(Event.ENTER_FRAME, awaitSound);
        }

        private function awaitSound(e: Event): void {
            if (finished || played.info.audioByteCount == 0) return;
            finished = true;
            trace("b has the sound");
            played.close();
            published.close();
            b.close();
            a.close();
            trace("done");
        }
    }
}
