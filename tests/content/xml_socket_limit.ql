// An XMLSocket whose peer never ends its message: past the receive limit
// (64 MiB) the connection is closed and "ioError" told, once.
package {
    import vantel.display.Sprite;
    import vantel.events.DataEvent;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.net.XMLSocket;

    public class Main extends Sprite {
        private var socket:XMLSocket;

        public function Main() {
            socket = new XMLSocket("127.0.0.1", int(loaderInfo.url.split("?port=")[1]));
            socket.addEventListener(DataEvent.DATA, function(e:DataEvent):void {
                trace("data");
            });
            socket.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace(e.type + " " + e.errorID + " " + e.text + ", connected " + socket.connected);
                trace("done");
            });
            socket.addEventListener(Event.CLOSE, function(e:Event):void {
                trace("close");
            });
        }
    }
}
