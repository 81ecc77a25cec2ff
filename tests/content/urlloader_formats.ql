// URLLoader over files beside the content: a loader without a request
// starts nothing; "text" decodes UTF-8 and a FE FF body as UTF-16BE;
// "binary" hands over a new ByteArray each completion; "variables" decodes
// the pairs, an empty body gives ""; 'VARIABLES' is no format and gives
// text; a missing file converts what arrived before "ioError"; a malformed
// "variables" body raises 2101 inside the stream's dispatch, leaving data
// as it was and forwarding no "complete".
package {
    import vantel.display.Sprite;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.events.HTTPStatusEvent;
    import vantel.events.IOErrorEvent;
    import vantel.events.ProgressEvent;
    import vantel.events.UncaughtErrorEvent;
    import vantel.net.URLLoader;
    import vantel.net.URLLoaderDataFormat;
    import vantel.net.URLRequest;
    import vantel.net.URLVariables;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var loader:URLLoader = new URLLoader();
        private var steps:Array = [
            ["urlloader_text.txt", URLLoaderDataFormat.TEXT],
            ["urlloader_utf16.txt", "text"],
            ["urlloader_text.txt", URLLoaderDataFormat.BINARY],
            ["urlloader_text.txt", "binary"],
            ["urlloader_vars.txt", URLLoaderDataFormat.VARIABLES],
            ["urlloader_empty.txt", "variables"],
            ["urlloader_vars.txt", "VARIABLES"],
            ["urlloader_badvars.txt", "variables"],
            ["urlloader_missing.txt", "text"]
        ];
        private var at:int = 0;
        private var lastBytes:ByteArray;

        public function Main() {
            trace("new loader: " + loader.dataFormat + " " + loader.data + " " + loader.bytesLoaded + " " +
                  loader.bytesTotal);
            trace("formats " + URLLoaderDataFormat.TEXT + " " + URLLoaderDataFormat.BINARY + " " +
                  URLLoaderDataFormat.VARIABLES);
            loader.addEventListener(Event.OPEN, function(e:Event):void {
                trace("  open " + (e.target == loader));
            });
            loader.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {
                trace("  progress " + e.bytesLoaded + "/" + e.bytesTotal + " loader " + loader.bytesLoaded + "/" +
                      loader.bytesTotal);
            });
            loader.addEventListener(HTTPStatusEvent.HTTP_STATUS, function(e:HTTPStatusEvent):void {
                trace("  httpStatus " + e.status + " " + (e.target == loader));
            });
            loader.addEventListener(Event.COMPLETE, onDone);
            loader.addEventListener(IOErrorEvent.IO_ERROR, onDone);
            loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR,
                function(e:UncaughtErrorEvent):void {
                    e.preventDefault();
                    trace("  uncaught " + (e.error as Error).errorID + ", data still '" + loader.data + "'");
                    next();
                });
            next();
        }

        private function next():void {
            var step:Array = steps[at++];
            trace(step[0] + " as " + step[1]);
            loader.dataFormat = step[1];
            loader.load(new URLRequest(step[0]));
        }

        private function onDone(e:Event):void {
            var data:* = loader.data;
            var shown:String;
            if (data is ByteArray) {
                shown = "ByteArray of " + data.length + (data == lastBytes ? " (the same)" : " (new)");
                lastBytes = data;
            } else if (data is URLVariables) {
                shown = "URLVariables a=" + data.a + " (" + (data.a is Array ? "Array" : "String") + ") b=" + data.b;
            } else {
                shown = (typeof data) + " '" + data + "'";
                if (data is String && data.length > 0) shown += " first code " + String(data).charCodeAt(0);
            }
            if (e is IOErrorEvent) shown += ", text ends " + IOErrorEvent(e).text.substr(-21);
            trace("  " + e.type + ": " + shown);
            if (at < steps.length) next();
            else trace("done");
        }
    }
}
