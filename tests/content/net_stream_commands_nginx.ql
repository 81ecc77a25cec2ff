// The commands NetStream's compiled members send to nginx's RTMP module on
// loopback, read back from a capture of lo through tshark's RTMP dissector
// (the scripted server of net_peer.py answers "captured" with them): one
// "createStream" for each of the four streams made for the server and
// none for the direct-connections or null peer ids; pause and resume with
// the time in milliseconds, then togglePause of the stream the resume made
// play as "pauseRaw"; receiveVideoFPS as "receiveVideo"; publish with
// an empty type as with the name alone, which nginx's notify callback to a
// loopback recorder shows too. The capture is read once nginx took all
// three names: it answers a publish after its callback and after every
// command sent before it on the connection.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        private var nc: NetConnection;
        private var kept: Array = [];
        private var published: int = 0;
        private var scriptedPort: String;

        private function onPublishStatus(e: NetStatusEvent): void {
            if (e.info.code == "NetStream.Publish.Start" && ++published == 3) askCapture();
        }

        // The scripted server ends the capture and answers what it holds.
        private function askCapture(): void {
            var sc: NetConnection = new NetConnection();
            sc.client = {
                heard: function(text: *): void {
                    trace("nginx was sent: " + text);
                    sc.close();
                    trace("done");
                }
            };
            sc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                if (e.info.code == "NetConnection.Connect.Success") sc.call("captured", null);
            });
            sc.connect("rtmp://127.0.0.1:" + scriptedPort + "/app");
        }

        public function Main() {
            var port: String = loaderInfo.url.split("/")[2].split(":")[1];
            scriptedPort = loaderInfo.url.split("?")[1].split("=")[1];
            nc = new NetConnection();
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("connection " + e.info.code);
                if (e.info.code != "NetConnection.Connect.Success") return;
                var stream: TimedStream = new TimedStream(nc);
                kept.push(stream);
                try {
                    new NetStream(nc, NetStream.DIRECT_CONNECTIONS);
                } catch (error: Error) {
                    trace("direct connections: " + getQualifiedClassName(error) + " " + error.errorID);
                }
                kept.push(new NetStream(nc, null));
                stream.pause();
                stream.resume();
                stream.togglePause();
                stream.receiveVideoFPS(15);
                var first: NetStream = new NetStream(nc);
                var second: NetStream = new NetStream(nc);
                var third: NetStream = new NetStream(nc);
                kept.push(first, second, third);
                for each (var publisher: NetStream in [first, second, third])
                    publisher.addEventListener(NetStatusEvent.NET_STATUS, onPublishStatus);
                first.publish("one", "");
                second.publish("two");
                third.publish("three", "record");
            });
            nc.connect("rtmp://127.0.0.1:" + port + "/app");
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
