package {
    import vantel.display.MovieClip;

    // The document class over 1,000 placed clips of ten frames each.
    public class Main extends MovieClip {
        private var clips:Array = [];

        public function Main() {
            stop();
            for (var i:int = 0; i < numChildren; i++) clips.push(getChildAt(i));
        }

        // Every clip to a random frame; the count of clips that stand on
        // the frame asked for.
        public function jumpAll():int {
            var arrived:int = 0;
            for each (var clip:MovieClip in clips) {
                var frame:int = 1 + int(Math.random() * 10);
                clip.gotoAndStop(frame);
                if (clip.currentFrame == frame) arrived++;
            }
            return arrived;
        }

        public function get clipCount():int {
            return clips.length;
        }
    }
}
