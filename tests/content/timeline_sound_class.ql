// A sound the root timeline starts by the class its symbol is bound to (the
// start-sound tag naming class Beep on its second frame), heard through the
// player's mixer (the sound check reads the WAV).
package {
    import vantel.display.MovieClip;

    public class Main extends MovieClip {
        public function Main() {
            trace("frames " + totalFrames + ", Beep is a Sound " + (new Beep() is Beep));
        }
    }
}

package {
    import vantel.media.Sound;

    public class Beep extends Sound {
    }
}
