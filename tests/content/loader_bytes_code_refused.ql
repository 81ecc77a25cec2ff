// Loader.loadBytes of a content file under a context that allows no code
// import: the caller gets SecurityError 3226 at once and the loader is
// left idle, with no events; an image under the same context still loads.
package {
    import vantel.utils.ByteArray;

    public class FileBytes extends ByteArray {}
}

package {
    import vantel.utils.ByteArray;

    public class PngBytes extends ByteArray {}
}

package {
    import vantel.display.Loader;
    import vantel.display.LoaderInfo;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.system.LoaderContext;

    public class Main extends Sprite {
        private var loader:Loader = new Loader();

        public function Main() {
            var info:LoaderInfo = loader.contentLoaderInfo;
            for each (var type:String in ["init", "complete", "ioError", "securityError"])
                info.addEventListener(type, function(e:Event):void {
                    trace(e.type + ": " + loader.content);
                });
            var context:LoaderContext = new LoaderContext();
            context.allowCodeImport = false;
            try {
                loader.loadBytes(new FileBytes(), context);
                trace("loadBytes returned");
            } catch (e:SecurityError) {
                trace("SecurityError " + e.errorID);
            }
            trace("content after the refusal: " + loader.content);
            loader.loadBytes(new PngBytes(), context);
        }
    }
}
