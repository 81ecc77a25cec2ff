// With peer-to-peer turned off by the administrator a group is made on an
// "rtmfp:" connection but never joined: no report of it comes.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetGroup;

    public class Main extends Sprite {
        private var frames: int = 0;

        public function Main() {
            var nc: NetConnection = new NetConnection();
            var group: NetGroup;
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                trace("connection " + e.info.code);
                if (e.info.code != "NetConnection.Connect.Success") return;
                group = new NetGroup(nc, "G:010001020103");
                group.addEventListener(NetStatusEvent.NET_STATUS, function(g: NetStatusEvent): void {
                    trace("group " + g.info.code);
                });
                addEventListener(Event.ENTER_FRAME, function(f: Event): void {
                    if (++frames != 25) return;
                    trace("after 25 frames, the group made " + (group != null));
                    nc.close();
                });
            });
            nc.connect("rtmfp:");
        }
    }
}
