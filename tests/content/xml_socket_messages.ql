// XMLSocket on the real clock. From a peer that sends "a\0bc", then "d\0",
// then "x\0y\0": 'a' at once, 'bcd' once its end arrived, 'x' and 'y'
// from one arrival, nothing left behind. To an echo peer: a text, an XML
// object and a number are sent as their texts, each with a zero byte (so
// each comes back as a message of its own). A time-out of -1 is kept as
// the unsigned number it converts to, not raised to the minimum.
package {
    import vantel.display.Sprite;
    import vantel.events.DataEvent;
    import vantel.events.Event;
    import vantel.net.XMLSocket;

    public class Main extends Sprite {
        private var ports:Array;

        public function Main() {
            ports = loaderInfo.url.split("?ports=")[1].split(",");
            var probe:XMLSocket = new XMLSocket();
            probe.timeout = -1;
            trace("timeout -1 reads " + probe.timeout + ", connected " + probe.connected);
            received();
        }

        private function received():void {
            var socket:XMLSocket = new XMLSocket("127.0.0.1", int(ports[1]));
            var heard:Array = [];
            socket.addEventListener(DataEvent.DATA, function(e:DataEvent):void {
                heard.push("'" + e.data + "'");
                trace("data " + heard.join(", "));
                if (heard.length == 4)
                    sent();
            });
            socket.addEventListener(Event.CLOSE, function(e:Event):void {
                trace("peer closed");
            });
        }

        private function sent():void {
            var socket:XMLSocket = new XMLSocket();
            var heard:Array = [];
            socket.addEventListener(Event.CONNECT, function(e:Event):void {
                socket.send("<a/>");
                socket.send(<b c="1">t</b>);
                socket.send(5);
            });
            socket.addEventListener(DataEvent.DATA, function(e:DataEvent):void {
                heard.push("'" + e.data + "'");
                if (heard.length < 3)
                    return;
                trace("echoed " + heard.join(", "));
                socket.close();
                trace("closed, connected " + socket.connected);
            });
            socket.connect("127.0.0.1", int(ports[0]));
        }
    }
}
