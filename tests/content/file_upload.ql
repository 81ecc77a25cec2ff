// An upload from content: the open dialog picks the case's file (qlplay
// --choose-file), and the reference uploads it with post data to the
// loopback peer, which answers with what Python's email package reads of the
// multipart body (each part's name, file name and payload); the events come
// in their order. A second upload to a missing page ends in its HTTP status
// and ioError 2038.
package {
    import vantel.display.Sprite;
    import vantel.events.DataEvent;
    import vantel.events.Event;
    import vantel.events.HTTPStatusEvent;
    import vantel.events.IOErrorEvent;
    import vantel.net.FileReference;
    import vantel.net.URLRequest;

    public class Main extends Sprite {
        private var file:FileReference = new FileReference();
        private var second:Boolean = false;

        public function Main() {
            file.addEventListener(Event.SELECT, function(e:Event):void {
                trace("selected " + file.name + ", " + file.size + " bytes");
                var request:URLRequest = new URLRequest("/parts");
                request.method = "POST";
                request.data = "x=1&y=two+words";
                file.upload(request, "upfile");
            });
            file.addEventListener(Event.OPEN, function(e:Event):void { trace("open"); });
            file.addEventListener(HTTPStatusEvent.HTTP_RESPONSE_STATUS, function(e:HTTPStatusEvent):void {
                trace("httpResponseStatus " + e.status);
            });
            file.addEventListener(HTTPStatusEvent.HTTP_STATUS, function(e:HTTPStatusEvent):void {
                trace("httpStatus " + e.status);
            });
            file.addEventListener(Event.COMPLETE, function(e:Event):void { trace("complete"); });
            file.addEventListener(DataEvent.UPLOAD_COMPLETE_DATA, function(e:DataEvent):void {
                trace("uploadCompleteData:\n" + e.data);
                if (second) return;
                second = true;
                var request:URLRequest = new URLRequest("/missing");
                request.method = "POST";
                file.upload(request);
            });
            file.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("ioError " + e.errorID);
            });
            trace("browse " + file.browse());
        }
    }
}
