// A cue point a publisher sends reaches a player of its stream: two
// connections to the relay application of net_peer.py's scripted RTMP
// server, on the real clock. The first plays "y"; once it plays, the second
// publishes "y" and, once published, sends "onCuePoint" with a cue point's
// object, which the player's client traces as it came.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var url: String;
        private var playing: NetConnection = new NetConnection();
        private var publishing: NetConnection = new NetConnection();
        private var player: NetStream;
        private var publisher: NetStream;

        public function Main() {
            url = "rtmp://127.0.0.1:" + loaderInfo.url.split("/")[2].split(":")[1] + "/relay";
            playing.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("player's connection " + e.info.code);
                if (e.info.code != "NetConnection.Connect.Success") return;
                player = new NetStream(playing);
                player.bufferTime = 0;
                player.client = {onCuePoint: onCuePoint};
                player.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                    trace("player " + e.info.code);
                    if (e.info.code == "NetStream.Play.Start") publishing.connect(url);
                });
                player.play("y");
            });
            publishing.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("publisher's connection " + e.info.code);
                if (e.info.code != "NetConnection.Connect.Success") return;
                publisher = new NetStream(publishing);
                publisher.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                    trace("publisher " + e.info.code + " " + e.info.description);
                    if (e.info.code != "NetStream.Publish.Start") return;
                    publisher.send("onCuePoint", {name: "chapter two", time: 1.5, type: "event",
                                                  parameters: {scene: "harbour", take: 3}});
                });
                publisher.publish("y");
            });
            playing.connect(url);
        }

        private function onCuePoint(info: Object): void {
            trace("cue point " + info.name + " at " + info.time + " (" + info.type + "): scene " +
                  info.parameters.scene + ", take " + info.parameters.take);
            publishing.close();
            playing.close();
            trace("done");
        }
    }
}
