// Loads from a server on the virtual clock: each holds the clock while it
// is under way, so a URLLoader, a URLStream and a Loader complete (status
// 200, their bytes, the legacy file on the stage) and a missing file ends
// in its 404 and ioError, each at the same frame in every run. The frames
// show the loaded file from the frame after its "init" on.
package {
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.HTTPStatusEvent;
    import vantel.events.IOErrorEvent;
    import vantel.net.URLLoader;
    import vantel.net.URLRequest;
    import vantel.net.URLStream;

    public class Main extends Sprite {
        private var frame:int = 0;
        private var left:int = 5;
        private var text:URLLoader = new URLLoader();
        private var missing:URLLoader = new URLLoader();
        private var stream:URLStream = new URLStream();
        private var loader:Loader = new Loader();

        public function Main() {
            addEventListener(Event.ENTER_FRAME, function(e:Event):void { frame++; });
            watch("text", text);
            text.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("text complete at frame " + frame + ": " + text.bytesLoaded + " bytes, [" + text.data + "]");
                finished();
            });
            watch("missing", missing);
            missing.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("missing complete");
                finished();
            });
            watch("stream", stream);
            stream.addEventListener(Event.COMPLETE, function(e:Event):void {
                var sum:uint = 0;
                var n:uint = stream.bytesAvailable;
                for (var i:uint = 0; i < n; i++) sum += stream.readUnsignedByte();
                trace("stream complete at frame " + frame + ": " + n + " bytes, sum " + sum);
                finished();
            });
            addChild(loader);
            loader.contentLoaderInfo.addEventListener(Event.INIT, function(e:Event):void {
                trace("loader init at frame " + frame + ": " + loader.contentLoaderInfo.bytesTotal + " bytes, " +
                      loader.content.width + "x" + loader.content.height);
                finished();
            });
            watch("loader", loader.contentLoaderInfo);
            text.load(new URLRequest("urlloader_text.txt"));
            missing.load(new URLRequest("no_such_file.txt"));
            stream.load(new URLRequest("legacy_movie.qvf"));
            loader.load(new URLRequest("legacy_movie.qvf"));
        }

        private function watch(name:String, target:Object):void {
            target.addEventListener(HTTPStatusEvent.HTTP_STATUS, function(e:HTTPStatusEvent):void {
                trace(name + " httpStatus " + e.status + " at frame " + frame);
                // The loader's comes after its "init".
                if (name == "loader") finished();
            });
            target.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                var at:int = e.text.lastIndexOf("/");
                trace(name + " ioError " + e.errorID + " " + e.text.substring(at + 1) + " at frame " + frame);
                finished();
            });
        }

        private function finished():void {
            if (--left == 0) trace("done");
        }
    }
}
