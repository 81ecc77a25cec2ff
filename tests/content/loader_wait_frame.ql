// A movie clip a script loader loads over HTTP is sent to a frame whose
// bytes have not arrived yet (the peer pauses inside that frame): the clip
// waits for it and shows it once its bytes are in.
package {
    import vantel.display.Loader;
    import vantel.display.MovieClip;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.net.URLRequest;

    public class Main extends Sprite {
        private var loader:Loader = new Loader();
        private var clip:MovieClip;
        private var framesAfter:int = 0;

        public function Main() {
            loader.contentLoaderInfo.addEventListener(Event.INIT, onInit);
            loader.contentLoaderInfo.addEventListener(Event.COMPLETE, onComplete);
            loader.load(new URLRequest("../stream/loader_wait_frame_child.qvf?at=20000&pause=2500"));
            addChild(loader);
        }

        private function onInit(e:Event):void {
            clip = loader.content as MovieClip;
            trace("init: " + clip.framesLoaded + " of " + clip.totalFrames + " frames in, at frame " +
                  clip.currentFrame);
            clip.gotoAndStop(3);
            trace("sent to frame 3: at frame " + clip.currentFrame);
        }

        private function onComplete(e:Event):void {
            trace("complete: " + clip.framesLoaded + " frames in");
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e:Event):void {
            if (++framesAfter < 3) return;
            removeEventListener(Event.ENTER_FRAME, onFrame);
            trace("then at frame " + clip.currentFrame + ", the clip at x " + clip.getChildAt(0).x);
            trace("done");
        }
    }
}
