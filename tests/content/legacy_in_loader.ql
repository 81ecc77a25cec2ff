// A legacy content file (version 8) loaded by a Loader plays: its root
// timeline places its shape and moves it on the next frame, both seen in
// the frames under the loader; "init" comes with its first frame, and the
// loader's content is the wrapper of the file's root, the loader's only
// child. unload takes it away. A truncated and a damaged legacy file each
// end in an error event, and this content plays on.
package {
    import vantel.display.DisplayObject;
    import vantel.display.Loader;
    import vantel.display.LoaderInfo;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.net.URLRequest;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        private var loader:Loader = new Loader();
        private var frame:int = 0;
        private var unloadAt:int = -1;
        private var step:int = 0;
        private var kept:DisplayObject;

        public function Main() {
            loader.x = 20;
            loader.y = 20;
            addChild(loader);
            var info:LoaderInfo = loader.contentLoaderInfo;
            info.addEventListener(Event.INIT, onInit);
            info.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("complete at frame " + frame);
            });
            info.addEventListener(Event.UNLOAD, function(e:Event):void {
                trace("unload at frame " + frame);
            });
            info.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                var at:int = e.text.lastIndexOf("/");
                trace("ioError " + e.errorID + " " + e.text.substring(at + 1) + " at frame " + frame +
                      ", content " + loader.content + ", children " + loader.numChildren);
                next();
            });
            addEventListener(Event.ENTER_FRAME, onFrame);
            loader.load(new URLRequest("legacy_movie.qvf"));
        }

        private function onInit(e:Event):void {
            var info:LoaderInfo = loader.contentLoaderInfo;
            var content:DisplayObject = loader.content;
            trace("init at frame " + frame + ": " + info.contentType + ", version " + info.qvfVersion +
                  ", " + info.width + "x" + info.height);
            trace("content " + getQualifiedClassName(content) + ", the only child " +
                  (loader.numChildren == 1 && loader.getChildAt(0) == content) + ", info.content " +
                  (info.content == content) + ", parent " + (content.parent == loader));
            trace("content bounds " + content.width + "x" + content.height);
            if (step == 0) {
                unloadAt = frame + 3;
                kept = content;
            }
        }

        private function onFrame(e:Event):void {
            frame++;
            if (frame == 12) trace("still playing at frame " + frame + ", content " + loader.content);
            if (frame == unloadAt) {
                loader.unload();
                trace("unloaded: content " + loader.content + ", children " + loader.numChildren);
                // A reference kept past the unload finds the wrapper on its own.
                trace("kept: parent " + kept.parent + ", stage " + kept.stage);
                next();
            }
        }

        private function next():void {
            step++;
            if (step == 1) {
                loader.load(new URLRequest("legacy_movie_truncated.qvf"));
            } else if (step == 2) {
                loader.load(new URLRequest("legacy_movie_damaged.qvf"));
            } else if (step == 3) {
                addEventListener(Event.ENTER_FRAME, loadAgain);
            }
        }

        // A frame after the failures, the good file again.
        private function loadAgain(e:Event):void {
            if (frame < 8) return;
            removeEventListener(Event.ENTER_FRAME, loadAgain);
            loader.load(new URLRequest("legacy_movie.qvf"));
        }
    }
}
