// URLStream redirects over HTTP from a loopback peer, on the real clock.
// A stream that had an "httpResponseStatus" listener when its load began
// hears the redirect itself as an "httpStatus" event (302, redirected); one
// without it does not. A redirect to the same site goes on to the new
// URL's data; one to another origin without a policy is refused
// ("httpStatus", then "securityError" 2048) with nothing of the new URL
// announced or readable; one to an encoded ".." path ends in "ioError"
// 2032.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.HTTPStatusEvent;
    import vantel.events.IOErrorEvent;
    import vantel.events.ProgressEvent;
    import vantel.events.SecurityErrorEvent;
    import vantel.net.URLRequest;
    import vantel.net.URLStream;

    public class Main extends Sprite {
        private var steps:Array;
        private var stream:URLStream;

        public function Main() {
            steps = [["/redirect", true], ["/redirect", false], ["/elsewhere", true], ["/dotdot", false]];
            run();
        }

        private function run():void {
            var path:String = steps[0][0];
            var listens:Boolean = steps[0][1];
            trace("-- " + path + (listens ? " with" : " without") + " an httpResponseStatus listener");
            stream = new URLStream();
            var s:URLStream = stream;
            if (listens)
                s.addEventListener(HTTPStatusEvent.HTTP_RESPONSE_STATUS, function(e:HTTPStatusEvent):void {
                    trace("httpResponseStatus " + e.status);
                });
            s.addEventListener(Event.OPEN, function(e:Event):void { trace("open"); });
            s.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {
                trace("progress " + e.bytesLoaded + ", available " + s.bytesAvailable);
            });
            s.addEventListener(HTTPStatusEvent.HTTP_STATUS, function(e:HTTPStatusEvent):void {
                trace("httpStatus " + e.status + " redirected " + e.redirected + ", available " +
                      s.bytesAvailable);
            });
            s.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("complete '" + s.readUTFBytes(s.bytesAvailable) + "'");
                next();
            });
            s.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("ioError " + e.errorID + ", available " + s.bytesAvailable);
                next();
            });
            s.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
                trace("securityError " + e.errorID + ", connected " + s.connected + ", available " +
                      s.bytesAvailable);
                next();
            });
            s.load(new URLRequest(path));
        }

        private function next():void {
            stream.close();
            steps.shift();
            if (steps.length > 0)
                run();
            else
                trace("done");
        }
    }
}
