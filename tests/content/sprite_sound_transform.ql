// The root timeline's sound plays through the document sprite's
// soundTransform: the start-sound tag of the second frame is heard at half
// (the sound check reads the WAV). Buttons share one transform.
package {
    import vantel.display.MovieClip;
    import vantel.display.SimpleButton;
    import vantel.display.Sprite;
    import vantel.media.SoundTransform;

    public class Main extends MovieClip {
        public function Main() {
            trace("at first " + describe(soundTransform));
            var half: SoundTransform = new SoundTransform(0.5);
            soundTransform = half;
            half.volume = 0.25;
            trace("set to half " + describe(soundTransform) + ", a copy: " + (soundTransform != half));
            var panned: SoundTransform = new SoundTransform(0.333, -1);
            var other: Sprite = new Sprite();
            other.soundTransform = panned;
            trace("another sprite " + describe(other.soundTransform) + ", new sprites " +
                  describe(new Sprite().soundTransform));
            try {
                other.soundTransform = null;
            } catch (e: Error) {
                trace(e.name + " " + e.errorID);
            }
            var one: SimpleButton = new SimpleButton();
            one.soundTransform = new SoundTransform(0.8);
            trace("buttons " + describe(new SimpleButton().soundTransform));
            try {
                one.soundTransform = null;
            } catch (e: Error) {
                trace(e.name + " " + e.errorID);
            }
        }

        private static function describe(t: SoundTransform): String {
            return t.volume + " [" + t.leftToLeft + " " + t.leftToRight + " " + t.rightToLeft + " " +
                   t.rightToRight + "]";
        }
    }
}
