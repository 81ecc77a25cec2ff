// A sound the root timeline starts by its start-sound tag on its second
// frame, heard through the player's mixer (the sound check reads the WAV).
package {
    import vantel.display.MovieClip;

    public class Main extends MovieClip {
        public function Main() {
            trace("frames " + totalFrames);
        }
    }
}
