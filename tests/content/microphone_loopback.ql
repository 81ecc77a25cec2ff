// The content's loopback heard through the mixer (microphone_loopback_check.py
// reads the run's --wav): on the machine's clock the microphone of the
// audio input stand-in captures microphone_tones.wav (8 kHz: a second at
// 400 Hz, then a second at 700 Hz) at its pace once the loopback asks for
// packets, on the 15th frame. The second object's call moves the content's
// one loopback slot to its instance (the same device), under the sound
// transform of 0.5 it set; on the 60th frame the second object empties the
// slot, half a second before the file ends.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.media.Microphone;
    import vantel.media.SoundTransform;

    public class Main extends Sprite {
        private var first: Microphone = Microphone.getMicrophone(0);
        private var second: Microphone = Microphone.getMicrophone(0);
        private var frames: int = 0;

        public function Main() {
            trace("before: activity " + second.activityLevel + " muted " + second.muted);
            addEventListener(Event.EXIT_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            ++frames;
            if (frames == 15) {
                first.setLoopBack(true);
                second.soundTransform = new SoundTransform(0.5);
                second.setLoopBack(true);
                trace("loopback on at frame " + frames + ", volume " + second.soundTransform.volume);
            }
            if (frames == 25) trace("capturing " + (second.activityLevel >= 0));
            if (frames == 60) {
                second.setLoopBack(false);
                trace("loopback off at frame " + frames);
            }
        }
    }
}
