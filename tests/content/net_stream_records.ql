// The statistics records: NetStreamInfo's text (the buffer lengths in
// seconds before those in bytes), the swapped uri and resourceName
// arguments, NetStreamMulticastInfo's and NetGroupInfo's texts, fractions
// and NaN; a progressive stream's info and multicastInfo; the flush
// statuses of shared objects.
package {
    import vantel.display.Sprite;
    import vantel.net.NetConnection;
    import vantel.net.NetGroupInfo;
    import vantel.net.NetStream;
    import vantel.net.NetStreamInfo;
    import vantel.net.NetStreamMulticastInfo;
    import vantel.net.SharedObjectFlushStatus;

    public class Main extends Sprite {
        public function Main() {
            var plain: NetStreamInfo = new NetStreamInfo(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                                         18, 19, 20);
            trace(plain);
            trace("getters: " + plain.SRTT + " " + plain.audioBufferByteLength + " " + plain.audioBufferLength + " " +
                  plain.videoLossRate + " " + plain.isLive + " " + plain.uri + " " + plain.resourceName);
            var meta: Object = {toString: function(): String { return "meta"; }};
            var named: NetStreamInfo = new NetStreamInfo(1.5, NaN, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.25, 0, 0,
                                                         0, 0, 0, meta, null, "rtmp://host/app", "clip", false);
            trace("uri " + named.uri + ", resourceName " + named.resourceName + ", isLive " + named.isLive +
                  ", metaData " + named.metaData);
            trace(named);

            var zeros: NetStreamMulticastInfo = new NetStreamMulticastInfo(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                           0, 0, 0, 0, 0);
            trace(zeros);
            var counted: NetStreamMulticastInfo = new NetStreamMulticastInfo(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                                                             13, 14, 15, 16, 17, 18, 0.25);
            trace("multicast getters: " + counted.sendDataBytesPerSecond + " " + counted.fragmentsRequestedFromPeers +
                  " " + counted.sendControlBytesPerSecondToServer + " " + counted.fragmentsReceivedFromIPMulticast);

            var group: NetGroupInfo = new NetGroupInfo(1, 2, 3, 4, 5, 6, 7, 8);
            trace(group);
            trace(new NetGroupInfo(0.25, NaN, 0, 0, 0, 0, 0, 1e21));
            trace("group getters: " + group.postingSendDataBytesPerSecond + " " +
                  group.objectReplicationReceiveBytesPerSecond);

            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            var ns: NetStream = new NetStream(nc);
            var first: NetStreamInfo = ns.info;
            var second: NetStreamInfo = ns.info;
            trace("stream info: a new record each read " + (first != second) + ", same text " +
                  (String(first) == String(second)));
            trace(first);
            trace("multicastInfo " + ns.multicastInfo);
            trace("flush statuses " + SharedObjectFlushStatus.FLUSHED + " " + SharedObjectFlushStatus.PENDING);
        }
    }
}
