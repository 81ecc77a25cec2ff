// ServerSocket of application content on the real clock: the checks of
// bind and listen, then a listener on the port a Python client connects to;
// the connection arrives as "connect" with a connected Socket that reads
// and writes. close sends no "close".
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.ProgressEvent;
    import vantel.events.ServerSocketConnectEvent;
    import vantel.net.ServerSocket;
    import vantel.net.Socket;

    public class Main extends Sprite {
        private var server:ServerSocket;
        private var client:Socket;

        public function Main() {
            trace("supported " + ServerSocket.isSupported);
            var high:ServerSocket = new ServerSocket();
            trace("before bind: bound " + high.bound + ", listening " + high.listening);
            high.bind(65535, "127.0.0.1");
            trace("65535: bound " + high.bound + ", port " + high.localPort + ", address " + high.localAddress);
            attempt("second bind", function():void {
                high.bind(65534, "127.0.0.1");
            });
            attempt("listen -1", function():void {
                high.listen(-1);
            });
            high.addEventListener(Event.CLOSE, function(e:Event):void {
                trace("close heard");
            });
            high.close();
            trace("closed: bound " + high.bound);
            attempt("bind after close", function():void {
                high.bind(0, "127.0.0.1");
            });
            attempt("port 65536", function():void {
                new ServerSocket().bind(65536, "127.0.0.1");
            });
            attempt("a host name", function():void {
                new ServerSocket().bind(0, "localhost");
            });
            attempt("listen unbound", function():void {
                new ServerSocket().listen();
            });
            var v6:ServerSocket = new ServerSocket();
            v6.bind(0, "::1");
            trace("::1: bound " + v6.bound + ", address " + v6.localAddress);
            v6.close();

            server = new ServerSocket();
            server.addEventListener(ServerSocketConnectEvent.CONNECT, function(e:ServerSocketConnectEvent):void {
                client = e.socket;
                trace("connect: a socket, connected " + client.connected);
                client.addEventListener(ProgressEvent.SOCKET_DATA, function(d:ProgressEvent):void {
                    var text:String = client.readUTFBytes(client.bytesAvailable);
                    trace("read '" + text + "'");
                    if (text == "hello") {
                        client.writeUTFBytes("world");
                        client.flush();
                    } else {
                        server.close();
                        trace("server closed, listening " + server.listening);
                    }
                });
                client.addEventListener(Event.CLOSE, function(c:Event):void {
                    trace("client closed");
                    trace("done");
                });
            });
            server.bind(int(loaderInfo.url.split("?port=")[1]), "127.0.0.1");
            server.listen();
            trace("listening " + server.listening);
        }

        private function attempt(what:String, body:Function):void {
            try {
                body();
                trace(what + ": no error");
            } catch (error:Error) {
                trace(what + ": " + error.errorID);
            }
        }
    }
}
