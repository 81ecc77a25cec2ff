// The multicast settings of a NetStream on a group of a serverless "rtmfp:"
// connection: the defaults, the periods in seconds, a negative count or
// period held at 0, counts past 31 bits kept as they are up to the largest
// unsigned 32-bit count and one past it held there; a stream on no
// group reads 0 and takes nothing. Its multicast figures: null off a group
// and on one before the stream publishes, then a record of zeros (no
// neighbour has taken anything).
package {
    import vantel.display.Sprite;
    import vantel.events.NetStatusEvent;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private static function show(what: String, s: NetStream): void {
            trace(what + ": push " + s.multicastPushNeighborLimit + ", window " + s.multicastWindowDuration +
                  ", margin " + s.multicastRelayMarginDuration + ", update " +
                  s.multicastAvailabilityUpdatePeriod + ", fetch " + s.multicastFetchPeriod + ", to all " +
                  s.multicastAvailabilitySendToAll);
        }

        public function Main() {
            var nc: NetConnection = new NetConnection();
            var grouped: NetStream;
            nc.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                if (e.info.code == "NetStream.Connect.Success" && e.info.stream == grouped) {
                    trace("joined, figures " + grouped.multicastInfo);
                    grouped.publish("live");
                    grouped.send("onText", "nobody hears this");
                    var figures: Object = grouped.multicastInfo;
                    trace("publishing, a new record each read " + (figures != grouped.multicastInfo));
                    trace(figures);
                    return;
                }
                if (e.info.code != "NetConnection.Connect.Success") return;
                grouped = new NetStream(nc, "G:01010103");
                show("defaults", grouped);
                grouped.multicastPushNeighborLimit = 7;
                grouped.multicastWindowDuration = 2.5;
                grouped.multicastRelayMarginDuration = -1;
                grouped.multicastAvailabilityUpdatePeriod = 0.25;
                grouped.multicastFetchPeriod = 1e12;
                grouped.multicastAvailabilitySendToAll = true;
                show("set", grouped);
                grouped.multicastPushNeighborLimit = -3;
                grouped.multicastWindowDuration = NaN;
                show("held", grouped);
                for each (var count: Number in [2147483648, 3000000000, 4294967295, 4294967296, 1e12]) {
                    grouped.multicastPushNeighborLimit = count;
                    trace("count " + count + ": push " + grouped.multicastPushNeighborLimit);
                }
                var peer: NetStream = new NetStream(nc, "0123");
                peer.multicastWindowDuration = 3;
                show("no group", peer);
                trace("no group, figures " + peer.multicastInfo);
            });
            nc.connect("rtmfp:");
        }
    }
}
