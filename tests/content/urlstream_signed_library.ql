// A URLStream load of a signed library by its digest: a library the
// player's cache holds under that digest is read from there (the network
// is not asked, and its bytes are the library's: nothing is readable at
// "complete"); a cached file whose bytes are not those of its digest is
// dropped, and that load and the next go to the network (the peer's 404
// for /library, asked twice).
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.HTTPStatusEvent;
    import vantel.events.IOErrorEvent;
    import vantel.net.URLLoader;
    import vantel.net.URLRequest;
    import vantel.net.URLStream;

    public class Main extends Sprite {
        private var stream:URLStream = new URLStream();
        private var steps:Array = [];

        private function request(digest:String):URLRequest {
            var r:URLRequest = new URLRequest("/library");
            r.digest = digest;
            return r;
        }

        public function Main() {
            steps.push(["the cached library", "E46DCAC093A9F11A2DEB1B5C729FFF1DC102EC529FEC8AAF17596098205E16B8"]);
            steps.push(["a changed cached file", "9F9C0BAE87E1F4C7419D666F03905BF20F64F69331D1F0B39B5FCC3DFC6077B5"]);
            steps.push(["the same digest again", "9F9C0BAE87E1F4C7419D666F03905BF20F64F69331D1F0B39B5FCC3DFC6077B5"]);
            stream.addEventListener(HTTPStatusEvent.HTTP_STATUS, function(e:HTTPStatusEvent):void {
                trace("  httpStatus " + e.status);
            });
            stream.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("  complete, available " + stream.bytesAvailable);
                next();
            });
            stream.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("  ioError " + e.errorID);
                next();
            });
            next();
        }

        private function next():void {
            if (steps.length == 0) {
                var hits:URLLoader = new URLLoader();
                hits.addEventListener(Event.COMPLETE, function(e:Event):void {
                    trace("the network was asked for /library " + hits.data + " times");
                });
                hits.load(new URLRequest("/hits?p=/library"));
                return;
            }
            var step:Array = steps.shift();
            trace(step[0]);
            stream.load(request(step[1]));
        }
    }
}
