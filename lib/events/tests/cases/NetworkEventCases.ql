package {
    import vantel.events.DNSResolverEvent;
    import vantel.events.DatagramSocketDataEvent;
    import vantel.events.Event;
    import vantel.events.HTTPStatusEvent;
    import vantel.events.NetDataEvent;
    import vantel.events.NetFilterEvent;
    import vantel.events.NetMonitorEvent;
    import vantel.events.NetStatusEvent;
    import vantel.events.ServerSocketConnectEvent;
    import vantel.net.URLRequestHeader;
    import vantel.utils.ByteArray;

    // The network events: defaults, printed forms, copies that share what
    // they hold, and subclasses copied as their base.
    public class NetworkEventCases {
        public static function main(): void {
            var h: HTTPStatusEvent = new HTTPStatusEvent(HTTPStatusEvent.HTTP_STATUS);
            var h2: HTTPStatusEvent = new HTTPStatusEvent(HTTPStatusEvent.HTTP_RESPONSE_STATUS, true, false, 404, true);
            trace(h, h.responseHeaders.length, h.responseHeaders == h2.responseHeaders);
            h2.responseURL = "http://a.example.com/x";
            h2.redirected = false;
            var hc: HTTPStatusEvent = HTTPStatusEvent(h2.clone());
            trace(hc, hc.responseHeaders === h2.responseHeaders);
            h2.responseHeaders.push(new URLRequestHeader("X-A", "1"));
            trace("shared headers:", hc.responseHeaders.length, URLRequestHeader(hc.responseHeaders[0]).name);
            var header: URLRequestHeader = new URLRequestHeader();
            trace("header defaults:", header.name == "", header.value == "");

            var info: Object = {code: "NetConnection.Connect.Success", level: "status"};
            var n: NetStatusEvent = new NetStatusEvent(NetStatusEvent.NET_STATUS, false, false, info);
            trace(new NetStatusEvent("netStatus"), NetStatusEvent(n.clone()).info === info);
            var d: NetDataEvent = new NetDataEvent(NetDataEvent.MEDIA_TYPE_DATA, false, false, 1.5, info);
            trace(d, NetDataEvent(d.clone()).info === info, NetDataEvent(d.clone()).timestamp);
            trace(new NetMonitorEvent(NetMonitorEvent.NET_STREAM_CREATE), new NetMonitorEvent("x").clone() is NetMonitorEvent);

            var bytes: ByteArray = new ByteArray();
            var f: NetFilterEvent = new NetFilterEvent("filter", false, false, bytes, null);
            trace(f, NetFilterEvent(f.clone()).header === bytes);

            var g: DatagramSocketDataEvent = new DatagramSocketDataEvent(DatagramSocketDataEvent.DATA);
            trace(g, g.srcAddress === "", g.dstAddress === "", g.data);
            g.srcAddress = null;
            g.srcPort = 7;
            g.data = bytes;
            var gc: DatagramSocketDataEvent = DatagramSocketDataEvent(g.clone());
            trace(gc, gc.data === bytes);
            trace(new ServerSocketConnectEvent(ServerSocketConnectEvent.CONNECT));
            var r: DNSResolverEvent = new DNSResolverEvent(DNSResolverEvent.LOOKUP);
            trace(r, r.host === "", r.resourceRecords);
            var records: Array = [1, 2];
            trace(DNSResolverEvent(new DNSResolverEvent("lookup", false, false, "h", records).clone()).resourceRecords === records);

            // The constructor goes through the setters: an override sees its values.
            var seen: SeenPort = new SeenPort("data", 9);
            trace("setter saw", seen.log, "copy is", seen.clone() is SeenPort, seen.clone() is DatagramSocketDataEvent);
        }
    }
}

import vantel.events.DatagramSocketDataEvent;

class SeenPort extends DatagramSocketDataEvent {
    public var log: String = "";
    public function SeenPort(type: String, port: int) {
        super(type, false, false, "", port);
    }
    override public function set srcPort(value: int): void {
        log += "src=" + value + ";";
        super.srcPort = value;
    }
}
