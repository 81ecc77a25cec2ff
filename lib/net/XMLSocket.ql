package vantel.net {
    import vantel.events.DataEvent;
    import vantel.events.Event;
    import vantel.events.EventDispatcher;
    import vantel.events.IOErrorEvent;
    import vantel.events.ProgressEvent;
    import vantel.events.SecurityErrorEvent;
    import vantel.utils.ByteArray;

    // Text messages over a Socket: each message is the UTF-8 bytes of a text
    // ended by one zero byte, both ways. "data" for each message received;
    // the socket's "connect", "close", "ioError" and "securityError" pass
    // through.
    public class XMLSocket extends EventDispatcher {
        // What an unfinished message may hold: past it the connection is
        // closed and "ioError" told, so that a peer that never sends a zero
        // byte cannot take all memory.
        private static const kReceiveLimit: uint = 67108864;

        private var _internalSocket: Socket;
        private var _rcvBuffer: ByteArray;
        private var _bytesInPacket: uint;

        public function XMLSocket(host: String = null, port: int = 0) {
            super();
            _rcvBuffer = new ByteArray();
            _bytesInPacket = 0;
            _internalSocket = new Socket(host, port);
            _internalSocket.addEventListener("close", reflectEvent, false, 0, false);
            _internalSocket.addEventListener("connect", reflectEvent, false, 0, false);
            _internalSocket.addEventListener(IOErrorEvent.IO_ERROR, reflectEvent, false, 0, false);
            _internalSocket.addEventListener(SecurityErrorEvent.SECURITY_ERROR, reflectEvent, false, 0, false);
            _internalSocket.addEventListener("socketData", scanAndSendEvent, false, 0, false);
        }

        private function reflectEvent(event: Event): void {
            dispatchEvent(event);
        }

        // Collects what arrived and hands on every message it completes; an
        // unfinished one moves to the front of the buffer.
        private function scanAndSendEvent(event: ProgressEvent): void {
            var saved: uint = _rcvBuffer.position;
            var start: uint = 0;
            if (_internalSocket.bytesAvailable != 0)
                _internalSocket.readBytes(_rcvBuffer, _rcvBuffer.position, 0);
            _rcvBuffer.position = saved;
            var end: uint = _rcvBuffer.bytesAvailable + _bytesInPacket;
            for (var i: uint = _bytesInPacket; i < end; i++) {
                _bytesInPacket++;
                if (_rcvBuffer[i] == 0) {
                    _rcvBuffer.position = start;
                    var text: String = _rcvBuffer.readUTFBytes(_bytesInPacket);
                    dispatchEvent(new DataEvent("data", false, false, text));
                    start += _bytesInPacket;
                    _bytesInPacket = 0;
                }
            }
            if (_bytesInPacket > kReceiveLimit) {
                _bytesInPacket = 0;
                _rcvBuffer.length = 0;
                _rcvBuffer.position = 0;
                _internalSocket.close();
                dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false,
                                               "Error #2031: Socket Error. The message exceeds the receive limit.",
                                               2031));
                return;
            }
            if (_bytesInPacket == 0) {
                _rcvBuffer.length = 0;
                _rcvBuffer.position = 0;
            } else {
                // Nothing to move while the unfinished message is at the
                // front already (a long message would otherwise be copied
                // onto itself at every arrival).
                if (start != 0) {
                    for (var j: uint = 0; j < _bytesInPacket; j++) {
                        _rcvBuffer[j] = _rcvBuffer[start];
                        start++;
                    }
                }
                _rcvBuffer.length = _bytesInPacket;
                _rcvBuffer.position = _bytesInPacket;
            }
        }

        public function connect(host: String, port: int): void {
            _internalSocket.connect(host, port);
        }

        public function send(value: *): void {
            var text: String = value is XML ? String(XML(value).toXMLString()) : String(value.toString());
            _internalSocket.writeUTFBytes(text);
            _internalSocket.writeByte(0);
            _internalSocket.flush();
        }

        [Version("10")]
        public function get timeout(): int {
            return int(_internalSocket.timeout);
        }
        [Version("10")]
        public function set timeout(value: int): void {
            _internalSocket.timeout = uint(value);
        }

        public function close(): void {
            _internalSocket.close();
        }

        public function get connected(): Boolean {
            return _internalSocket.connected;
        }
    }
}
