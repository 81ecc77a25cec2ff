// The shell on the real clock (--shell --real-clock): an XMLSocket to a
// loopback echo peer connects, each text sent comes back as a message of
// its own, and the socket closes.
package {
    import vantel.display.Sprite;
    import vantel.events.DataEvent;
    import vantel.events.Event;
    import vantel.net.XMLSocket;

    public class Main extends Sprite {
        public function Main() {
            const port: int = int(loaderInfo.url.split("?ports=")[1].split(",")[0]);
            var socket: XMLSocket = new XMLSocket();
            var heard: Array = [];
            socket.addEventListener(Event.CONNECT, function (e: Event): void {
                trace("connected " + socket.connected);
                socket.send("<a/>");
                socket.send(<b c="1">t</b>);
            });
            socket.addEventListener(DataEvent.DATA, function (e: DataEvent): void {
                heard.push("'" + e.data + "'");
                if (heard.length < 2) return;
                trace("echoed " + heard.join(", "));
                socket.close();
                trace("closed, connected " + socket.connected);
                trace("done");
            });
            socket.connect("127.0.0.1", port);
        }
    }
}
