// URLStream redirects to other origins decided by their policy files, on
// the real clock: the redirect is reported at once ("httpStatus" 302, as
// the stream had an "httpResponseStatus" listener when its load began);
// a site whose master policy grants the content gives its data once its
// policy has been read, a site without one "securityError" 2048 with
// nothing of it readable.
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
        private var hosts:Array = ["127.0.0.2", "localhost"];
        private var stream:URLStream;

        public function Main() {
            run();
        }

        private function run():void {
            trace("-- to " + hosts[0]);
            var s:URLStream = stream = new URLStream();
            s.addEventListener(HTTPStatusEvent.HTTP_RESPONSE_STATUS, function(e:HTTPStatusEvent):void {
                trace("httpResponseStatus " + e.status);
            });
            s.addEventListener(Event.OPEN, function(e:Event):void { trace("open"); });
            s.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {
                trace("progress " + e.bytesLoaded + "/" + e.bytesTotal + ", available " + s.bytesAvailable);
            });
            s.addEventListener(HTTPStatusEvent.HTTP_STATUS, function(e:HTTPStatusEvent):void {
                trace("httpStatus " + e.status + " redirected " + e.redirected + ", available " + s.bytesAvailable);
            });
            s.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("complete '" + s.readUTFBytes(s.bytesAvailable) + "'");
                next();
            });
            s.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("ioError " + e.errorID);
                next();
            });
            s.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
                trace("securityError " + e.errorID + ", available " + s.bytesAvailable);
                next();
            });
            s.load(new URLRequest("/moved?to=" + hosts[0]));
        }

        private function next():void {
            stream.close();
            hosts.shift();
            if (hosts.length > 0)
                run();
            else
                trace("done");
        }
    }
}
