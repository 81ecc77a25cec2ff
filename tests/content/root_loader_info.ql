// The loader info of the application's own file: 2099 before its "init"
// (sent after the first frame's "exitFrame"), then what the file says; its
// parameters a fresh object on every read; dispatchEvent refused; the
// uncaught-error dispatchers made once.
package {
    import vantel.display.Loader;
    import vantel.display.LoaderInfo;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.UncaughtErrorEvents;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        private function attempt(what:String, f:Function):void {
            try {
                trace(what + ": " + f());
            } catch (e:Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID);
            }
        }

        public function Main() {
            var info:LoaderInfo = loaderInfo;
            trace("one object: " + (info == loaderInfo) + ", none for a sprite off the list: " +
                  (new Sprite().loaderInfo == null));
            attempt("width before init", function():* { return info.width; });
            attempt("frameRate before init", function():* { return info.frameRate; });
            trace("contentType before init: " + info.contentType);
            addEventListener(Event.EXIT_FRAME, function(e:Event):void { trace("exitFrame"); });
            info.addEventListener(Event.INIT, function(e:Event):void {
                trace("init");
                trace("contentType " + info.contentType + ", " + info.width + "x" + info.height + ", frameRate " +
                      info.frameRate + ", qvfVersion " + info.qvfVersion + ", quillonVersion " + info.quillonVersion);
                trace("loader " + info.loader + ", content is the root: " + (info.content == root));
                trace("bytes all there: " + (info.bytesLoaded > 0 && info.bytesLoaded == info.bytesTotal));
                trace("a file URL: " + (info.url.indexOf("file:") == 0) + ", inaccessible " + info.isURLInaccessible);
                trace("sameDomain " + info.sameDomain);
                trace("its domain defines Main: " + (info.applicationDomain.getDefinition("Main") == Main));
                var p1:Object = info.parameters, p2:Object = info.parameters;
                trace("parameters: two objects " + (p1 != p2));
                attempt("dispatchEvent", function():* { return info.dispatchEvent(new Event("init")); });
                var events:UncaughtErrorEvents = info.uncaughtErrorEvents;
                trace("uncaughtErrorEvents made once: " + (events != null && events == info.uncaughtErrorEvents));
                var loader:Loader = new Loader();
                trace("a loader's made once: " + (loader.uncaughtErrorEvents == loader.uncaughtErrorEvents) +
                      ", not the file's: " + (loader.uncaughtErrorEvents != events));
                trace("getLoaderInfoByDefinition without a debugger: " + LoaderInfo.getLoaderInfoByDefinition(root));
                trace("sharedEvents: " + (info.sharedEvents != null));
            });
        }
    }
}
