// DatagramSocket of application content on the real clock, against UDP
// echo peers on 127.0.0.1 and ::1: each reply is a "data" event naming
// both ends; a datagram of no bytes gives no event. Supported above API
// level 30.
package {
    import vantel.display.Sprite;
    import vantel.events.DatagramSocketDataEvent;
    import vantel.net.DatagramSocket;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var ports:Array;
        private var sockets:Array = [];

        public function Main() {
            ports = loaderInfo.url.split("?ports=")[1].split(",");
            trace("supported " + DatagramSocket.isSupported);
            exchange("127.0.0.1", int(ports[0]), function():void {
                exchange("::1", int(ports[1]), function():void {
                    trace("done");
                });
            });
        }

        private function exchange(host:String, port:int, then:Function):void {
            var socket:DatagramSocket = new DatagramSocket();
            sockets.push(socket);
            socket.bind(0, host);
            trace(host + ": bound " + socket.bound + ", local " + socket.localAddress + ", port set " +
                  (socket.localPort > 0));
            var heard:int = 0;
            socket.addEventListener(DatagramSocketDataEvent.DATA, function(e:DatagramSocketDataEvent):void {
                heard++;
                trace(host + ": data '" + e.data.readUTFBytes(e.data.length) + "' from " + e.srcAddress + " " +
                      (e.srcPort == port) + " to " + e.dstAddress + " " + (e.dstPort == socket.localPort));
                if (heard == 2) {
                    socket.close();
                    trace(host + ": closed, bound " + socket.bound);
                    then();
                }
            });
            socket.receive();
            var bytes:ByteArray = new ByteArray();
            bytes.writeUTFBytes("hello");
            socket.send(bytes, 0, 0, host, port);
            var zero:ByteArray = new ByteArray();
            zero.writeUTFBytes("zero");
            socket.send(zero, 0, 0, host, port);
        }
    }
}
