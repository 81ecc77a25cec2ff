// Loader.loadBytes of an image and of a content file, both carried as
// binary-data symbols: "progress", "init" and "complete" in that order and
// no "open" or "httpStatus"; what the loader info tells before and after
// "init"; the content of the file its root, of both the only child;
// unloadAndStop takes it away and forgets what the load told.
package {
    import vantel.utils.ByteArray;

    public class PngBytes extends ByteArray {}
}

package {
    import vantel.utils.ByteArray;

    public class FileBytes extends ByteArray {}
}

package {
    import vantel.display.DisplayObject;
    import vantel.display.Loader;
    import vantel.display.LoaderInfo;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.ProgressEvent;

    public class Main extends Sprite {
        private var loader:Loader = new Loader();

        public function Main() {
            var info:LoaderInfo = loader.contentLoaderInfo;
            for each (var type:String in ["open", "httpStatus", "unload"])
                info.addEventListener(type, function(e:Event):void { trace(e.type); });
            info.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {
                trace("progress " + e.bytesLoaded + "/" + e.bytesTotal);
            });
            info.addEventListener(Event.INIT, onInit);
            info.addEventListener(Event.COMPLETE, onComplete);
            try {
                trace(info.width);
            } catch (e:Error) {
                trace("width before init: " + e.errorID);
            }
            trace("contentType before init: " + info.contentType);
            trace("content before the load: " + loader.content);
            loader.loadBytes(new PngBytes());
            trace("loadBytes returned");
        }

        private var step:int = 0;

        private function onInit(e:Event):void {
            var info:LoaderInfo = loader.contentLoaderInfo;
            trace("init: " + info.contentType + " " + info.width + "x" + info.height);
            trace("content is the child: " + (loader.numChildren == 1 && loader.getChildAt(0) == loader.content));
            trace("info.content is the content: " + (info.content == loader.content));
            trace("info.loader is the loader: " + (info.loader == loader));
            trace("bytes " + info.bytesLoaded + "/" + info.bytesTotal);
            if (step == 0) {
                try {
                    trace(info.qvfVersion);
                } catch (err:Error) {
                    trace("qvfVersion of an image: " + err.errorID);
                }
            } else {
                trace("qvfVersion " + info.qvfVersion + ", quillonVersion " + info.quillonVersion +
                      ", frameRate " + info.frameRate);
                trace("content is the file's root: " + (loader.content.root == loader.content));
            }
        }

        private function onComplete(e:Event):void {
            trace("complete");
            if (step++ == 0) {
                loader.loadBytes(new FileBytes());
                return;
            }
            loader.unloadAndStop();
            trace("unloaded: content " + loader.content + ", children " + loader.numChildren);
            try {
                trace(loader.contentLoaderInfo.width);
            } catch (err:Error) {
                trace("width after unload: " + err.errorID);
            }
        }
    }
}
