// Sockets on the real clock against loopback peers: typed values written in
// both byte orders come back from an echo peer as they were written; a port
// nobody listens on gives "ioError" 2031 naming the host; a peer that
// closes gives "close", after which the socket is unusable (2002). Secure
// sockets are not offered to script, and certificates answer null. A socket
// still connected when the content ends goes with the player.
package {
    import vantel.display.Sprite;
    import vantel.errors.IOError;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.events.ProgressEvent;
    import vantel.net.SecureSocket;
    import vantel.net.Socket;
    import vantel.security.X500DistinguishedName;
    import vantel.security.X509Certificate;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var ports:Array;

        public function Main() {
            ports = loaderInfo.url.split("?ports=")[1].split(",");
            trace("SecureSocket.isSupported " + SecureSocket.isSupported);
            try {
                new SecureSocket();
            } catch (error:Error) {
                trace("new SecureSocket: " + error.errorID);
            }
            var certificate:X509Certificate = new X509Certificate();
            trace("certificate: version " + certificate.version + ", serial " + certificate.serialNumber +
                  ", subject " + certificate.subject + ", not after " + certificate.validNotAfter);
            trace("name: " + new X500DistinguishedName().commonName);
            echo();
        }

        private function echo():void {
            var socket:Socket = new Socket();
            var expected:uint = 0;
            socket.addEventListener(Event.CONNECT, function(e:Event):void {
                trace("connect, connected " + socket.connected);
                socket.writeInt(-2);
                socket.writeUnsignedInt(0xF1020304);
                socket.writeShort(-300);
                socket.writeDouble(1.5);
                socket.writeFloat(0.25);
                socket.writeBoolean(true);
                socket.writeByte(-1);
                socket.writeUTF("h\u00e9llo");
                socket.endian = "littleEndian";
                socket.writeInt(-2);
                socket.writeShort(0x1234);
                socket.writeDouble(-0.5);
                var bytes:ByteArray = new ByteArray();
                bytes.writeUTFBytes("abcdef");
                socket.writeBytes(bytes, 2, 3);
                socket.writeUTFBytes("end");
                expected = 4 + 4 + 2 + 8 + 4 + 1 + 1 + 8 + 4 + 2 + 8 + 3 + 3;
                trace("pending " + socket.bytesPending);
                socket.flush();
            });
            socket.addEventListener(ProgressEvent.SOCKET_DATA, function(e:ProgressEvent):void {
                if (socket.bytesAvailable < expected)
                    return;
                socket.endian = "bigEndian";
                trace("big: " + socket.readInt() + " " + socket.readUnsignedInt().toString(16) + " " +
                      socket.readShort() + " " + socket.readDouble() + " " + socket.readFloat() + " " +
                      socket.readBoolean() + " " + socket.readByte() + " " + socket.readUTF());
                socket.endian = "littleEndian";
                trace("little: " + socket.readInt() + " " + socket.readShort().toString(16) + " " +
                      socket.readDouble() + " " + socket.readUTFBytes(3) + " " + socket.readUTFBytes(3));
                try {
                    socket.readByte();
                } catch (error:Error) {
                    trace("past the end: " + error.errorID + ", available " + socket.bytesAvailable);
                }
                socket.close();
                trace("closed, connected " + socket.connected);
                try {
                    socket.writeInt(1);
                } catch (error:IOError) {
                    trace("write after close: " + error.errorID);
                }
                refused();
            });
            socket.connect("127.0.0.1", int(ports[0]));
        }

        private function refused():void {
            var socket:Socket = new Socket();
            socket.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("closed port: " + e.errorID + " " + e.text + ", connected " + socket.connected);
                closing();
            });
            socket.connect("127.0.0.1", int(ports[1]));
        }

        // A connection still up when the player goes: the player's close
        // ends it, and the socket, collected later, lets it be.
        private var open:Socket;

        private function leftOpen():void {
            open = new Socket("127.0.0.1", int(ports[0]));
            open.addEventListener(Event.CONNECT, function(e:Event):void {
                trace("left open, connected " + open.connected);
                trace("done");
            });
        }

        private function closing():void {
            var socket:Socket = new Socket("127.0.0.1", int(ports[2]));
            socket.addEventListener(Event.CONNECT, function(e:Event):void {
                trace("closing peer: connect");
            });
            socket.addEventListener(Event.CLOSE, function(e:Event):void {
                trace("closing peer: close, connected " + socket.connected + ", available " +
                      socket.bytesAvailable);
                addEventListener(Event.ENTER_FRAME, function after(e:Event):void {
                    removeEventListener(Event.ENTER_FRAME, after);
                    try {
                        socket.readByte();
                    } catch (error:IOError) {
                        trace("read after close: " + error.errorID);
                    }
                    leftOpen();
                });
            });
        }
    }
}
