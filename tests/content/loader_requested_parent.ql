// A load whose context asks for another parent: the content is added to
// it through its own addChild; a parent whose addChild throws leaves the
// content in the loader and sends one asyncError (2195) carrying what was
// thrown.
package {
    import vantel.utils.ByteArray;

    public class FileBytes extends ByteArray {}
}

package {
    import vantel.display.DisplayObject;
    import vantel.display.Sprite;

    public class Refusing extends Sprite {
        override public function addChild(child:DisplayObject):DisplayObject {
            throw new Error("not here");
        }
    }
}

package {
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.AsyncErrorEvent;
    import vantel.events.Event;
    import vantel.system.LoaderContext;

    public class Main extends Sprite {
        private var holder:Sprite = new Sprite();
        private var refusing:Refusing = new Refusing();
        private var loader:Loader = new Loader();

        public function Main() {
            addChild(holder);
            addChild(loader);
            loader.contentLoaderInfo.addEventListener(AsyncErrorEvent.ASYNC_ERROR, function(e:AsyncErrorEvent):void {
                trace("asyncError: " + e.text + " (" + e.error.message + ")");
            });
            loader.contentLoaderInfo.addEventListener(Event.COMPLETE, onComplete);
            var context:LoaderContext = new LoaderContext();
            context.requestedContentParent = holder;
            loader.loadBytes(new FileBytes(), context);
        }

        private var loads:int = 0;

        private function onComplete(e:Event):void {
            trace("complete: in the holder " + (loader.content.parent == holder) + ", loader children " +
                  loader.numChildren + ", holder children " + holder.numChildren);
            if (loads++ > 0)
                return;
            var context:LoaderContext = new LoaderContext();
            context.requestedContentParent = refusing;
            loader.loadBytes(new FileBytes(), context);
        }
    }
}
