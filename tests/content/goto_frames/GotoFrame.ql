// The clip of clip_timeline.json sent to its frame 3 by script in the
// first frame.
package {
    import vantel.display.MovieClip;

    public class Main extends MovieClip {
        // The placed clip, named on the timeline.
        public var clip: MovieClip;

        public function Main() {
            clip.gotoAndStop(3);
            trace("clip at " + clip.currentFrame);
        }
    }
}
