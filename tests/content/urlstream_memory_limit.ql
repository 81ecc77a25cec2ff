// The memory limit of a URL stream, set to 64 KB by the case's settings
// file: a response of 200,000 bytes without a length ends in "httpStatus"
// and "ioError" 2032 once it would pass the limit, what came before it
// still readable, byte for byte as the peer sent it; the same response
// with its length is not limited.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.HTTPStatusEvent;
    import vantel.events.IOErrorEvent;
    import vantel.net.URLRequest;
    import vantel.net.URLStream;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var stream:URLStream = new URLStream();
        private var paths:Array = ["/unsized?n=200000", "/bytes?n=200000"];

        public function Main() {
            stream.addEventListener(HTTPStatusEvent.HTTP_STATUS, function(e:HTTPStatusEvent):void {
                trace("httpStatus " + e.status);
            });
            stream.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("complete, " + report());
                next();
            });
            stream.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("ioError " + e.errorID + " " + e.text.substring(e.text.lastIndexOf("/")) + ", " + report());
                next();
            });
            run();
        }

        // What is readable: its size against the limit and whether each
        // byte is the peer's (its bytes count 0 to 250 over and over).
        private function report():String {
            var n:uint = stream.bytesAvailable;
            var bytes:ByteArray = new ByteArray();
            if (n > 0) stream.readBytes(bytes, 0, n);
            var same:Boolean = true;
            for (var i:uint = 0; i < bytes.length; i++)
                if (bytes[i] != i % 251) same = false;
            return "readable " + (n == 200000 ? "200000" : n > 0 && n <= 65536 ? "above 0, at most 65536" : String(n)) +
                   ", the peer's bytes " + same;
        }

        private function run():void {
            trace("-- " + paths[0]);
            stream.load(new URLRequest(paths[0]));
        }

        private function next():void {
            stream.close();
            paths.shift();
            if (paths.length > 0)
                run();
            else
                trace("done");
        }
    }
}
