// A large load on the real clock at one frame a second: its blocks are
// taken as they arrive, between the frames, not only at each frame's tick
// (which at this rate would take the load several seconds). The load
// begins in the second frame; every progress event and the completion are
// traced with whether they came before the next frame was due.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.events.ProgressEvent;
    import vantel.net.URLRequest;
    import vantel.net.URLStream;
    import vantel.utils.getTimer;

    public class Main extends Sprite {
        private var frame:int = 0;
        private var began:int = 0;
        private var blocks:int = 0;
        private var early:int = 0;
        private var stream:URLStream = new URLStream();

        public function Main() {
            addEventListener(Event.ENTER_FRAME, function(e:Event):void {
                frame++;
                if (frame != 2) return;
                began = getTimer();
                stream.load(new URLRequest("big.bin"));
            });
            stream.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {
                blocks++;
                // Half a frame: the next frame's tick is not due before.
                if (getTimer() - began < 500) early++;
            });
            stream.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace("loaded " + stream.bytesAvailable + " bytes in " + blocks + " blocks, " + early +
                      " of them before the next frame; complete in frame " + frame + (getTimer() - began < 500 ?
                      ", before the next frame" : ", at a later frame"));
            });
            stream.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace("ioError " + e.errorID);
            });
        }
    }
}
