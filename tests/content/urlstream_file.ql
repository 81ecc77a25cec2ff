// URLStream over files beside the content: the open checks before a load;
// a file of three pieces gives "open", one "progress" per piece with
// growing bytesLoaded, "httpStatus" then "complete"; endian changed
// between pieces reads the rest the other way; the bytes stay readable
// after "complete" until close, a second close raises 2029; a missing
// file gives "httpStatus" then "ioError" 2032 naming the URL; a new load
// ends the running one without its events.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.HTTPStatusEvent;
    import vantel.events.IOErrorEvent;
    import vantel.events.ProgressEvent;
    import vantel.events.SecurityErrorEvent;
    import vantel.net.URLRequest;
    import vantel.net.URLStream;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var stream:URLStream = new URLStream();
        private var ints:Array = [];
        private var step:int = 0;

        private static function attempt(name:String, f:Function):void {
            try {
                f();
                trace(name + ": no error");
            } catch (e:Error) {
                trace(name + ": " + e.errorID + " " + e.message);
            }
        }

        public function Main() {
            trace("connected " + stream.connected + ", endian " + stream.endian + ", objectEncoding " +
                  stream.objectEncoding + ", diskCacheEnabled " + stream.diskCacheEnabled);
            attempt("bytesAvailable", function():void { stream.bytesAvailable; });
            attempt("readInt", function():void { stream.readInt(); });
            attempt("close", function():void { stream.close(); });
            attempt("load(null)", function():void { stream.load(null); });
            attempt("readMultiByte null", function():void { stream.readMultiByte(1, null); });
            attempt("endian 'middle'", function():void { stream.endian = "middle"; });
            attempt("endian null", function():void { stream.endian = null; });
            attempt("objectEncoding 2", function():void { stream.objectEncoding = 2; });
            stream.position = 10;
            stream.stop();
            trace("position " + stream.position + ", length " + stream.length);

            stream.addEventListener(Event.OPEN, function(e:Event):void { trace("open"); });
            stream.addEventListener(ProgressEvent.PROGRESS, onProgress);
            stream.addEventListener(HTTPStatusEvent.HTTP_STATUS, function(e:HTTPStatusEvent):void {
                trace("httpStatus " + e.status);
            });
            stream.addEventListener(Event.COMPLETE, onComplete);
            stream.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                var at:int = e.text.lastIndexOf("/");
                trace("ioError " + e.errorID + " " + e.text.substring(at + 1) + ", connected " + stream.connected);
                stream.close();
                // A load replaced at once reports nothing.
                stream.load(new URLRequest("urlstream_missing.bin"));
                stream.load(new URLRequest("urlloader_text.txt"));
                step = 2;
            });
            stream.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
                trace("securityError " + e.errorID + " " + e.text);
            });
            stream.load(new URLRequest("urlstream_ints.bin"));
            trace("loading: connected " + stream.connected + ", bytesAvailable " + stream.bytesAvailable);
        }

        private function readInts():void {
            var n:int = 0, first:int = 0, last:int = 0;
            while (stream.bytesAvailable >= 4) {
                var v:int = stream.readInt();
                if (n == 0) first = v;
                last = v;
                n++;
            }
            trace("  read " + n + " ints " + first + ".." + last + " (" + stream.endian + ")");
        }

        private function onProgress(e:ProgressEvent):void {
            trace("progress " + e.bytesLoaded + "/" + e.bytesTotal + ", available " + stream.bytesAvailable);
            if (step != 0) return;
            if (e.bytesLoaded == 65536) {
                readInts();
                stream.endian = "littleEndian";
            } else if (e.bytesLoaded == 131072) {
                readInts();
            }
        }

        private function onComplete(e:Event):void {
            trace("complete: connected " + stream.connected + ", available " + stream.bytesAvailable);
            if (step == 0) {
                readInts();
                attempt("readByte past the end", function():void { stream.readByte(); });
                stream.close();
                trace("closed: connected " + stream.connected);
                attempt("close again", function():void { stream.close(); });
                step = 1;
                stream.load(new URLRequest("urlstream_missing.bin"));
            } else if (step == 2) {
                trace("  text " + stream.readUTFBytes(stream.bytesAvailable));
                stream.close();
            }
        }
    }
}
