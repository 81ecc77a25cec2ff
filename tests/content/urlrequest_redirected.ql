// useRedirectedURL after a stream followed a redirect (the peer's /redirect
// answers 302 to /text): another request's file in the redirect target's
// folder (the whole URL), its path on the target's site with a pattern
// replaced, and a request whose source was never redirected (2037).
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.net.URLRequest;
    import vantel.net.URLStream;

    public class Main extends Sprite {
        private var stream:URLStream = new URLStream();
        private var steps:Array = [];

        public function Main() {
            var first:URLRequest = new URLRequest("/redirect");
            var never:URLRequest = new URLRequest("/text");
            stream.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("  '" + stream.readUTFBytes(stream.bytesAvailable) + "'");
                next();
            });
            stream.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("  ioError " + e.errorID);
                next();
            });
            steps.push(["the redirected request", first, function():void {}]);
            steps.push(["a request never redirected, as a source", new URLRequest("/x"), function():void {
                try {
                    new URLRequest("/y").useRedirectedURL(never, true);
                    trace("  taken");
                } catch (e:Error) {
                    trace("  " + e.errorID);
                }
            }]);
            var whole:URLRequest = new URLRequest("/elsewhere/folder/hits?p=%2Fredirect");
            steps.push(["the whole URL: the file in the target's folder", whole, function():void {
                whole.useRedirectedURL(first, true);
            }]);
            var site:URLRequest = new URLRequest("/files/urlloader_vars.txt");
            steps.push(["the site with a pattern replaced", site, function():void {
                site.useRedirectedURL(first, false, "vars", "text");
            }]);
            var forgot:URLRequest = new URLRequest("/files/urlloader_text.txt");
            steps.push(["a redirect forgotten again", forgot, function():void {
                forgot.useRedirectedURL(first, false, "text", "vars");
                forgot.useRedirectedURL(null);
            }]);
            next();
        }

        private function next():void {
            if (steps.length == 0) {
                trace("done");
                return;
            }
            var step:Array = steps.shift();
            trace(step[0]);
            step[2]();
            stream.load(step[1]);
        }
    }
}
