// Loader.loadFilePromise: a synchronous promise whose 450,000 bytes are
// there at once is read in blocks of 200,000, 200,000 and 50,000, then
// completed ("open" first, "init" and "complete" after); close after it
// finished raises 2029. A null promise raises 2007, one that opens no
// stream ends in ioError 2032.
package {
    import vantel.utils.ByteArray;

    public class PngBytes extends ByteArray {}
}

package {
    import vantel.desktop.IFilePromise;
    import vantel.events.ErrorEvent;
    import vantel.utils.ByteArray;
    import vantel.utils.IDataInput;

    // What a loader asks of a file promise.
    public class TestPromise implements IFilePromise {
        private var data:ByteArray;
        public var reads:Array = [];

        public function TestPromise(data:ByteArray) {
            this.data = data;
        }

        public function get isAsync():Boolean {
            return false;
        }

        public function open():IDataInput {
            return data ? new CountingInput(data, reads) : null;
        }

        public function close():void {
            trace("promise closed");
        }

        public function get relativePath():String {
            return "picture.png";
        }

        public function reportError(e:ErrorEvent):void {
            trace("promise error " + e.errorID);
        }
    }
}

package {
    import vantel.utils.ByteArray;
    import vantel.utils.IDataInput;

    // Bytes that note the size of every read.
    public class CountingInput extends ByteArray {
        private var reads:Array;

        public function CountingInput(source:ByteArray, reads:Array) {
            super();
            writeBytes(source);
            position = 0;
            this.reads = reads;
        }

        override public function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void {
            reads.push(length);
            super.readBytes(bytes, offset, length);
        }
    }
}

package {
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.events.ProgressEvent;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var loader:Loader = new Loader();

        public function Main() {
            for each (var type:String in ["open", "init", "unload"])
                loader.contentLoaderInfo.addEventListener(type, function(e:Event):void { trace(e.type); });
            loader.contentLoaderInfo.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {
                trace("progress " + e.bytesLoaded + "/" + e.bytesTotal);
            });
            loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("ioError " + e.errorID);
            });
            loader.contentLoaderInfo.addEventListener(Event.COMPLETE, onComplete);

            try {
                loader.loadFilePromise(null);
            } catch (e:Error) {
                trace("null promise: " + e.errorID);
            }
            loader.loadFilePromise(new TestPromise(null));

            // An image with zeros after its end, as a decoder ignores them.
            var bytes:ByteArray = new PngBytes();
            bytes.length = 450000;
            promise = new TestPromise(bytes);
            loader.loadFilePromise(promise);
            trace("reads: " + promise.reads.join(", "));
        }

        private var promise:TestPromise;

        private function onComplete(e:Event):void {
            trace("complete, " + loader.contentLoaderInfo.bytesLoaded + " bytes, " +
                  loader.contentLoaderInfo.width + "x" + loader.contentLoaderInfo.height);
            try {
                loader.close();
            } catch (err:Error) {
                trace("close after it: " + err.errorID);
            }
        }
    }
}
