// NetGroup on one player: the constructor's errors (no connection, one not
// connected, a progressive one naming the group), then on a serverless
// "rtmfp:" connection a text that is no group and one that is; on the
// joined group the receive mode (a text of another case changes nothing),
// an unknown send mode, one message posted twice, the info record, and a
// close asked inside the connection's report of the group, which acts after
// that report.
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetGroup;

    public class Main extends Sprite {
        private static const GROUP: String = "G:010001020103";

        private static function attempt(what: String, f: Function): void {
            try {
                f();
                trace(what + ": no error");
            } catch (e: Error) {
                trace(what + ": " + e.errorID);
            }
        }

        public function Main() {
            attempt("null connection", function(): void { new NetGroup(null, GROUP); });
            var idle: NetConnection = new NetConnection();
            attempt("not connected", function(): void { new NetGroup(idle, GROUP); });
            var progressive: NetConnection = new NetConnection();
            progressive.connect(null);
            attempt("progressive", function(): void { new NetGroup(progressive, GROUP); });

            var nc: NetConnection = new NetConnection();
            var notAGroup: NetGroup;
            var group: NetGroup;
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                var code: String = e.info.code;
                if (code == "NetConnection.Connect.Success") {
                    notAGroup = new NetGroup(nc, "X:0100");
                    group = new NetGroup(nc, GROUP);
                    return;
                }
                if (code.indexOf("NetGroup.") != 0) {
                    trace(code);
                    return;
                }
                var which: String = e.info.group == group ? "the group" :
                    e.info.group == notAGroup ? "the text that is no group" : "another";
                trace(code + " " + e.info.level + " for " + which);
                if (code == "NetGroup.Connect.Success") {
                    trace("receiveMode " + group.receiveMode);
                    group.receiveMode = "Nearest";
                    trace("after Nearest " + group.receiveMode);
                    group.receiveMode = "nearest";
                    trace("after nearest " + group.receiveMode);
                    trace("sendToNeighbor sideways " + group.sendToNeighbor("m", "sideways"));
                    var id: String = group.post({text: "once"});
                    trace("post " + (id ? id.length : id) + ", again the same " + (group.post({text: "once"}) == id));
                    trace("info " + group.info);
                    trace("neighbours " + group.neighborCount);
                    group.close();
                    trace("close asked inside the report");
                } else if (code == "NetGroup.Connect.Closed") {
                    attempt("after close, post", function(): void { trace("answer " + group.post("late")); });
                    nc.close();
                    trace("done");
                }
            });
            nc.connect("rtmfp:");
        }
    }
}
