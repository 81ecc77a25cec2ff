// The commands NetStream's compiled members send, read back from the
// scripted RTMP server of net_peer.py (its "history" answers the commands
// it received since the last ask) on the real clock: one "createStream"
// with a responder for a stream made for the server, none for a null peer
// id; pause and resume of the idle stream with the time in milliseconds
// through the virtual time getter (the resume makes it play), then
// togglePause as the smart pause's "pauseRaw" with the stream's own time in
// whole seconds; receiveVideoFPS as "receiveVideo"; publish closing the
// playing stream first, with an empty type as with the name alone; send as a
// data message with the handler's name before its values; play2 with its
// options' declared values (seconds to milliseconds). A refused "createStream" reaches
// the stream's "status" listeners, not its "netStatus" ones; attach(null)
// raises 1009.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.net.NetStreamPlayOptions;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        private var sc: NetConnection;
        private var steps: Array;
        private var waitFrames: int = -1;
        private var kept: Array = [];

        private function next(): void {
            if (steps.length) steps.shift()();
        }

        // Lets the stream's channel go out before the history is asked for.
        private function askHistory(): void {
            waitFrames = 10;
        }

        private function onFrame(e: Event): void {
            if (waitFrames > 0 && --waitFrames == 0) sc.call("history", null);
        }

        public function Main() {
            var port: String = loaderInfo.url.split("/")[2].split(":")[1];
            addEventListener(Event.ENTER_FRAME, onFrame);
            sc = new NetConnection();
            sc.client = {
                heard: function(text: *): void {
                    trace("server heard: " + text);
                    next();
                }
            };
            var stream: TimedStream;
            steps = [
                function(): void {
                    stream = new TimedStream(sc);
                    kept.push(stream);
                    try {
                        new NetStream(sc, NetStream.DIRECT_CONNECTIONS);
                    } catch (error: Error) {
                        trace("direct connections: " + getQualifiedClassName(error) + " " + error.errorID);
                    }
                    kept.push(new NetStream(sc, null));
                    askHistory();
                },
                function(): void {
                    stream.pause();
                    stream.resume();
                    stream.togglePause();
                    stream.receiveVideoFPS(15);
                    stream.receiveVideo(false);
                    stream.receiveAudio(true);
                    stream.seek(1.25);
                    askHistory();
                },
                function(): void {
                    stream.publish("clip", "");
                    stream.publish("clip");
                    stream.publish("clip", "live");
                    stream.send("onText", 1, 2);
                    askHistory();
                },
                function(): void {
                    // The options go as a copy with their declared and their
                    // own properties: a later change does not reach it.
                    var options: NetStreamPlayOptions = new NetStreamPlayOptions();
                    options.streamName = "second";
                    options.start = 3;
                    options.len = 4;
                    options.note = "own";
                    stream.play2(options);
                    options.streamName = "changed";
                    askHistory();
                },
                function(): void {
                    try {
                        stream.attach(null);
                    } catch (error: Error) {
                        trace("attach(null): " + getQualifiedClassName(error) + " " + error.errorID);
                    }
                    sc.call("refuseStreams", null);
                    var refused: NetStream = new NetStream(sc);
                    kept.push(refused);
                    refused.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                        trace("netStatus listener got " + e.info.code);
                    });
                    refused.addEventListener("status", function(e: NetStatusEvent): void {
                        trace("status listener got " + e.type + " " + e.info.code + " " + e.info.level);
                        askHistory();
                    });
                },
                function(): void {
                    sc.close();
                    trace("done");
                }
            ];
            sc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("connection " + e.info.code);
                if (e.info.code == "NetConnection.Connect.Success") next();
            });
            sc.connect("rtmp://127.0.0.1:" + port + "/app");
        }
    }
}

import vantel.net.NetConnection;
import vantel.net.NetStream;

// A stream whose clock stands at 2.5 s.
class TimedStream extends NetStream {
    public function TimedStream(connection: NetConnection) {
        super(connection);
    }
    override public function get time(): Number {
        return 2.5;
    }
}
