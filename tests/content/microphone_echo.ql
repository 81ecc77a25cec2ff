// Echo suppression while the player plays a sound (microphone_capture_check.py
// with the case name): the microphone of the audio input stand-in captures
// microphone_voice.wav (8 kHz) from the 10th frame, when a sound the content
// started in its constructor plays on; with echo suppression on, what it
// hears is at half its level, so the first 800 floats of its "sampleData"
// events are the file's samples halved.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.SampleDataEvent;
    import vantel.media.Microphone;
    import vantel.media.Sound;
    import vantel.media.SoundChannel;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var microphone: Microphone = Microphone.getMicrophone(0);
        private var channel: SoundChannel;
        private var samples: Array = [];
        private var frames: int = 0;
        private var traced: Boolean = false;

        public function Main() {
            // A tenth of a second of a quiet tone, played on and on.
            var pcm: ByteArray = new ByteArray();
            for (var i: int = 0; i < 4410; i++) {
                var v: Number = 0.01 * Math.sin(i * 0.05);
                pcm.writeFloat(v);
                pcm.writeFloat(v);
            }
            pcm.position = 0;
            var sound: Sound = new Sound();
            sound.loadPCMFromByteArray(pcm, 4410, "float", true, 44100);
            channel = sound.play(0, 1000);
            microphone.setUseEchoSuppression(true);
            trace("playing " + (channel != null) + " echo suppression " + microphone.useEchoSuppression);
            addEventListener(Event.EXIT_FRAME, onFrame);
        }

        private function onSamples(e: SampleDataEvent): void {
            while (e.data.bytesAvailable >= 4 && samples.length < 800) samples.push(e.data.readFloat().toFixed(5));
        }

        private function onFrame(e: Event): void {
            ++frames;
            if (frames == 10) microphone.addEventListener(SampleDataEvent.SAMPLE_DATA, onSamples);
            if (!traced && samples.length >= 800) {
                traced = true;
                trace("data " + samples.join(" "));
                microphone.removeEventListener(SampleDataEvent.SAMPLE_DATA, onSamples);
                channel.stop();
            }
        }
    }
}
