// URL streams with the disk cache of the case's settings file: each
// stream says diskCacheEnabled; a response of 200,000 bytes without a
// length passes the 64 KB memory limit, its bytes kept in the stream's
// temporary file and read back as the peer sent them; once the load has
// ended the stream is no longer connected but its bytes stay readable
// until close.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.events.ProgressEvent;
    import vantel.net.URLRequest;
    import vantel.net.URLStream;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var stream:URLStream = new URLStream();
        private var pieces:int = 0;

        public function Main() {
            trace("diskCacheEnabled " + stream.diskCacheEnabled + ", connected " + stream.connected);
            stream.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {
                if (pieces++ == 0) trace("progress, connected " + stream.connected);
            });
            stream.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("complete, connected " + stream.connected + ", available " + stream.bytesAvailable);
                var first:uint = stream.readUnsignedInt();
                var bytes:ByteArray = new ByteArray();
                stream.readBytes(bytes, 0, stream.bytesAvailable);
                var same:Boolean = first == 0x00010203;
                for (var i:uint = 0; i < bytes.length; i++)
                    if (bytes[i] != (i + 4) % 251) same = false;
                trace("read " + (bytes.length + 4) + " bytes, the peer's " + same + ", available " +
                      stream.bytesAvailable);
                stream.close();
                try {
                    stream.readByte();
                } catch (e:Error) {
                    trace("after close " + e.errorID);
                }
            });
            stream.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("ioError " + e.errorID + " '" + e.text + "'");
            });
            stream.load(new URLRequest("/unsized?n=200000"));
            trace("loading, connected " + stream.connected);
        }
    }
}
