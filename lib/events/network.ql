package vantel.events {
    import vantel.net.NetStream;
    import vantel.net.Socket;
    import vantel.utils.ByteArray;

    // ---- HTTPStatusEvent declaration: written by gen-event-classes.py
    // The HTTP status of a URL load, with the final URL, the response headers
    // and whether the request was redirected.
    public class HTTPStatusEvent extends Event {
        public static const HTTP_STATUS: String = "httpStatus";
        [API("661")]
        public static const HTTP_RESPONSE_STATUS: String = "httpResponseStatus";

        private var m_status: int;
        private var m_responseHeaders: Array;
        private var m_responseUrl: String;
        private var m_redirected: Boolean;

        public function HTTPStatusEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, status: int = 0, redirected: Boolean = false) {
            super(type, bubbles, cancelable);
            m_status = status;
            m_redirected = redirected;
            m_responseHeaders = new Array();
        }
    // ---- End of HTTPStatusEvent declaration

        // ---- HTTPStatusEvent members: written by gen-event-classes.py
        public function get status(): int {
            return m_status;
        }
        [API("661")]
        public function get responseURL(): String {
            return m_responseUrl;
        }
        [API("661")]
        public function set responseURL(value: String): void {
            m_responseUrl = value;
        }
        [API("661")]
        public function get responseHeaders(): Array {
            return m_responseHeaders;
        }
        [API("661")]
        public function set responseHeaders(value: Array): void {
            m_responseHeaders = value;
        }
        [API("690")]
        public function get redirected(): Boolean {
            return m_redirected;
        }
        [API("690")]
        public function set redirected(value: Boolean): void {
            m_redirected = value;
        }

        override public function clone(): Event {
            var copy: HTTPStatusEvent = new HTTPStatusEvent(type, bubbles, cancelable, status, redirected);
            copy.responseURL = responseURL;
            copy.responseHeaders = responseHeaders;
            return copy;
        }

        override public function toString(): String {
            return formatToString("HTTPStatusEvent", "type", "bubbles", "cancelable", "eventPhase", "status", "redirected", "responseURL");
        }
        // ---- End of HTTPStatusEvent members
    }

    // ---- NetStatusEvent declaration: written by gen-event-classes.py
    // A status record (code, level, details) of a connection, stream, shared
    // object or group.
    public class NetStatusEvent extends Event {
        public static const NET_STATUS: String = "netStatus";

        private var m_info: Object;

        public function NetStatusEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, info: Object = null) {
            super(type, bubbles, cancelable);
            m_info = info;
        }
    // ---- End of NetStatusEvent declaration

        // ---- NetStatusEvent members: written by gen-event-classes.py
        public function get info(): Object {
            return m_info;
        }
        public function set info(value: Object): void {
            m_info = value;
        }

        override public function clone(): Event {
            return new NetStatusEvent(type, bubbles, cancelable, m_info);
        }

        override public function toString(): String {
            return formatToString("NetStatusEvent", "type", "bubbles", "cancelable", "eventPhase", "info");
        }
        // ---- End of NetStatusEvent members
    }

    // ---- NetDataEvent declaration: written by gen-event-classes.py
    // A data message of a media stream with its time stamp.
    [API("672")]
    public class NetDataEvent extends Event {
        public static const MEDIA_TYPE_DATA: String = "mediaTypeData";

        private var m_info: Object;
        private var m_timestamp: Number;

        public function NetDataEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, timestamp: Number = 0, info: Object = null) {
            super(type, bubbles, cancelable);
            m_timestamp = timestamp;
            m_info = info;
        }
    // ---- End of NetDataEvent declaration

        // ---- NetDataEvent members: written by gen-event-classes.py
        public function get timestamp(): Number {
            return m_timestamp;
        }
        public function get info(): Object {
            return m_info;
        }

        override public function clone(): Event {
            return new NetDataEvent(type, bubbles, cancelable, timestamp, info);
        }

        override public function toString(): String {
            return formatToString("NetDataEvent", "type", "bubbles", "cancelable", "eventPhase", "timestamp");
        }
        // ---- End of NetDataEvent members
    }

    // ---- NetMonitorEvent declaration: written by gen-event-classes.py
    // A media stream that has just been created.
    [API("672")]
    public class NetMonitorEvent extends Event {
        public static const NET_STREAM_CREATE: String = "netStreamCreate";

        private var m_netStream: NetStream;

        public function NetMonitorEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, netStream: NetStream = null) {
            super(type, bubbles, cancelable);
            m_netStream = netStream;
        }
    // ---- End of NetMonitorEvent declaration

        // ---- NetMonitorEvent members: written by gen-event-classes.py
        public function get netStream(): NetStream {
            return m_netStream;
        }

        override public function clone(): Event {
            return new NetMonitorEvent(type, bubbles, cancelable, netStream);
        }

        override public function toString(): String {
            return formatToString("NetMonitorEvent", "type", "bubbles", "cancelable", "eventPhase", "netStream");
        }
        // ---- End of NetMonitorEvent members
    }

    // ---- NetFilterEvent declaration: written by gen-event-classes.py
    // A header and a data byte array; it prints under its older name.
    [ExcludeClass]
    public class NetFilterEvent extends Event {
        public var header: ByteArray;
        public var data: ByteArray;

        public function NetFilterEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, header: ByteArray = null, data: ByteArray = null) {
            super(type, bubbles, cancelable);
            this.header = header;
            this.data = data;
        }
    // ---- End of NetFilterEvent declaration

        // ---- NetFilterEvent members: written by gen-event-classes.py
        override public function clone(): Event {
            return new NetFilterEvent(type, bubbles, cancelable, header, data);
        }

        override public function toString(): String {
            return formatToString("NetTransformEvent", "type", "bubbles", "cancelable", "eventPhase", "header", "data");
        }
        // ---- End of NetFilterEvent members
    }

    // ---- DatagramSocketDataEvent declaration: written by gen-event-classes.py
    // A received datagram with its source and destination addresses and ports.
    [API("668")]
    public class DatagramSocketDataEvent extends Event {
        public static const DATA: String = "data";

        private var _srcAddress: String;
        private var _srcPort: int;
        private var _dstAddress: String;
        private var _dstPort: int;
        private var _data: ByteArray;

        public function DatagramSocketDataEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, srcAddress: String = "", srcPort: int = 0, dstAddress: String = "", dstPort: int = 0, data: ByteArray = null) {
            _srcAddress = "";
            _dstAddress = "";
            super(type, bubbles, cancelable);
            this.srcAddress = srcAddress;
            this.srcPort = srcPort;
            this.dstAddress = dstAddress;
            this.dstPort = dstPort;
            this.data = data;
        }
    // ---- End of DatagramSocketDataEvent declaration

        // ---- DatagramSocketDataEvent members: written by gen-event-classes.py
        public function get srcAddress(): String {
            return _srcAddress;
        }
        public function set srcAddress(value: String): void {
            _srcAddress = value;
        }
        public function get srcPort(): int {
            return _srcPort;
        }
        public function set srcPort(value: int): void {
            _srcPort = value;
        }
        public function get dstAddress(): String {
            return _dstAddress;
        }
        public function set dstAddress(value: String): void {
            _dstAddress = value;
        }
        public function get dstPort(): int {
            return _dstPort;
        }
        public function set dstPort(value: int): void {
            _dstPort = value;
        }
        public function get data(): ByteArray {
            return _data;
        }
        public function set data(value: ByteArray): void {
            _data = value;
        }

        override public function clone(): Event {
            return new DatagramSocketDataEvent(type, bubbles, cancelable, srcAddress, srcPort, dstAddress, dstPort, data);
        }

        override public function toString(): String {
            return formatToString("DatagramSocketDataEvent", "type", "bubbles", "cancelable", "srcAddress", "srcPort", "dstAddress", "dstPort", "data");
        }
        // ---- End of DatagramSocketDataEvent members
    }

    // ---- ServerSocketConnectEvent declaration: written by gen-event-classes.py
    // A connection a server socket accepted.
    [API("668")]
    public class ServerSocketConnectEvent extends Event {
        public static const CONNECT: String = "connect";

        private var _socket: Socket;

        public function ServerSocketConnectEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, socket: Socket = null) {
            super(type, bubbles, cancelable);
            this.socket = socket;
        }
    // ---- End of ServerSocketConnectEvent declaration

        // ---- ServerSocketConnectEvent members: written by gen-event-classes.py
        public function get socket(): Socket {
            return _socket;
        }
        public function set socket(value: Socket): void {
            _socket = value;
        }

        override public function clone(): Event {
            return new ServerSocketConnectEvent(type, bubbles, cancelable, socket);
        }

        override public function toString(): String {
            return formatToString("ServerSocketConnectEvent", "type", "bubbles", "cancelable", "socket");
        }
        // ---- End of ServerSocketConnectEvent members
    }

    // ---- DNSResolverEvent declaration: written by gen-event-classes.py
    // The answer of a DNS lookup for a host.
    [API("668")]
    public class DNSResolverEvent extends Event {
        public static const LOOKUP: String = "lookup";

        private var _host: String;
        private var _resourceRecords: Array;

        public function DNSResolverEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, host: String = "", resourceRecords: Array = null) {
            _host = "";
            super(type, bubbles, cancelable);
            this.host = host;
            this.resourceRecords = resourceRecords;
        }
    // ---- End of DNSResolverEvent declaration

        // ---- DNSResolverEvent members: written by gen-event-classes.py
        public function get host(): String {
            return _host;
        }
        public function set host(value: String): void {
            _host = value;
        }
        public function get resourceRecords(): Array {
            return _resourceRecords;
        }
        public function set resourceRecords(value: Array): void {
            _resourceRecords = value;
        }

        override public function clone(): Event {
            return new DNSResolverEvent(type, bubbles, cancelable, host, resourceRecords);
        }

        override public function toString(): String {
            return formatToString("DNSResolverEvent", "type", "bubbles", "cancelable", "host", "resourceRecords");
        }
        // ---- End of DNSResolverEvent members
    }
}
