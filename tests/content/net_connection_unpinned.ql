// An "rtmfp:" connection to a server that no pin of the configuration names
// while servers without a pin are not allowed (the player's default): the
// connect fails as soon as the server answers, within the case's 100
// frames at 50 a second, and its status, the player's log and the
// debugger's trace say why and name the setting that would allow it.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;

    public class Main extends Sprite {
        public function Main() {
            var port: String = loaderInfo.url.split("/")[2].split(":")[1];
            var nc: NetConnection = new NetConnection();
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("netStatus " + e.info.code + " " + e.info.level + " connected " + nc.connected);
                trace("description " + e.info.description);
                trace("done");
            });
            nc.connect("rtmfp://127.0.0.1:" + port + "/app");
        }
    }
}
