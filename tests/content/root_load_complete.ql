// The root content's loader information sends "init" and then, the file
// having arrived whole, "complete" once, with every byte loaded.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var completes:int = 0;

        public function Main() {
            loaderInfo.addEventListener(Event.INIT, onInit);
            loaderInfo.addEventListener(Event.COMPLETE, onComplete);
            addEventListener(Event.ENTER_FRAME, onFrame);
            trace("constructed");
        }

        private function onInit(e:Event):void {
            trace("init, completes so far " + completes);
        }

        private function onComplete(e:Event):void {
            completes++;
            trace("complete " + completes + ": all bytes " + (loaderInfo.bytesLoaded == loaderInfo.bytesTotal) +
                  " target is the loader info " + (e.target == loaderInfo));
        }

        private function onFrame(e:Event):void {
            trace("frame, completes " + completes);
        }
    }
}
