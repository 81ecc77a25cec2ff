// The clip of clip_timeline.json playing by itself: it stops once its
// frame 3 is entered.
package {
    import vantel.display.MovieClip;
    import vantel.events.Event;

    public class Main extends MovieClip {
        // The placed clip, named on the timeline.
        public var clip: MovieClip;

        public function Main() {
            clip.addEventListener(Event.FRAME_CONSTRUCTED, function(e: Event): void {
                if (clip.currentFrame == 3) {
                    clip.stop();
                    trace("clip at " + clip.currentFrame);
                }
            });
        }
    }
}
