package {
    import vantel.display.Loader;
    import vantel.display.LoaderInfo;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.HTTPStatusEvent;
    import vantel.events.IOErrorEvent;
    import vantel.events.ProgressEvent;

    // A loader on the stage whose load events are traced; the tests start
    // its loads from C++.
    public class Main extends Sprite {
        public var loader:Loader = new Loader();

        public function Main() {
            addChild(loader);
            var info:LoaderInfo = loader.contentLoaderInfo;
            for each (var type:String in ["open", "unload"])
                info.addEventListener(type, function(e:Event):void { trace(e.type); });
            info.addEventListener(HTTPStatusEvent.HTTP_STATUS, function(e:HTTPStatusEvent):void {
                trace("httpStatus " + e.status);
            });
            info.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {
                trace("progress " + e.bytesLoaded + "/" + e.bytesTotal);
            });
            info.addEventListener(Event.INIT, function(e:Event):void {
                trace("init " + info.contentType + " " + info.width + "x" + info.height);
            });
            info.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("complete " + info.bytesLoaded + "/" + info.bytesTotal);
            });
            info.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("ioError " + e.errorID + " " + e.text);
            });
        }
    }
}
