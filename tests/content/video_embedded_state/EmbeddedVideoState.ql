// The root timeline (given with --timeline) places a video character whose
// frames are embedded in the content and shows one more of them each frame.
// The trace tells each "renderState" of the Video the timeline placed, with
// the frame it came in.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.VideoEvent;
    import vantel.media.Video;

    public class Main extends Sprite {
        private var frames: int = 0;
        private var watched: Video = null;

        public function Main() {
            watch();
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                frames++;
                watch();
            });
        }

        private function watch(): void {
            if (watched || numChildren == 0) return;
            watched = getChildAt(0) as Video;
            if (!watched) return;
            trace("watching the Video at frame " + frames);
            watched.addEventListener(VideoEvent.RENDER_STATE, function(e: VideoEvent): void {
                trace("renderState " + e.status + " codec " + e.codecInfo + " at frame " + frames);
            });
        }
    }
}
