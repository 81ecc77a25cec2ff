// The microphone of the audio input stand-in (--microphone: it captures
// microphone_voice.wav, 8 kHz): two objects of device 0, of which only the
// newer hears events; a new object's settings; the codec's text and its
// unknown-codec event; the sound transform in whole percent; a
// "sampleData" listener that starts capture (its first samples traced for
// microphone_capture_check.py) and whose removal lets capture stop; the
// content's loopback moving from one microphone object to another.
package {
    import vantel.display.Sprite;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.events.SampleDataEvent;
    import vantel.media.Microphone;
    import vantel.media.SoundTransform;

    public class Main extends Sprite {
        private var first: Microphone = Microphone.getMicrophone(0);
        private var second: Microphone = Microphone.getMicrophone(0);
        private var heardFirst: int = 0;
        private var heardSecond: int = 0;
        private var samples: Array = [];
        private var frames: int = 0;

        public function Main() {
            trace("supported " + Microphone.isSupported + " names " + Microphone.names.join(","));
            trace("two objects " + (first != second) + " default " + (Microphone.getMicrophone() != null)
                  + " past the list " + Microphone.getMicrophone(1) + " enhanced " + Microphone.getEnhancedMicrophone());
            trace("new: rate " + second.rate + " silence " + second.silenceLevel + " " + second.silenceTimeout
                  + " codec " + second.codec + " framesPerPacket " + second.framesPerPacket + " quality "
                  + second.encodeQuality + " noise " + second.noiseSuppressionLevel + " VAD " + second.enableVAD
                  + " gain " + second.gain + " index " + second.index + " name " + second.name + " muted "
                  + second.muted + " activity " + second.activityLevel + " enhancedOptions " + second.enhancedOptions);
            second.addEventListener(ErrorEvent.ERROR, function (e: ErrorEvent): void {
                trace("error event: " + e.text + " " + e.errorID);
            });
            second.codec = "Speex";
            trace("codec Speex: " + second.codec + " rate " + second.rate);
            second.codec = "mp3";
            trace("codec mp3: " + second.codec);
            second.codec = "nellymoser";
            second.rate = 8;
            attempt("null codec", function (): void { second.codec = null; });
            second.soundTransform = new SoundTransform(0.5);
            trace("soundTransform 0.5: " + second.soundTransform.volume);
            second.soundTransform = new SoundTransform(0.505);
            trace("soundTransform 0.505: " + second.soundTransform.volume);
            attempt("null soundTransform", function (): void { second.soundTransform = null; });
            second.soundTransform = new SoundTransform(1);
            second.setSilenceLevel(0, 500);
            first.addEventListener(SampleDataEvent.SAMPLE_DATA, function (e: SampleDataEvent): void { ++heardFirst; });
            second.addEventListener(SampleDataEvent.SAMPLE_DATA, onSamples);
            // The content's one loopback goes from the first object's
            // instance to the second's.
            first.setLoopBack(true);
            second.setLoopBack(true);
            addEventListener(Event.EXIT_FRAME, onFrame);
        }

        private function onSamples(e: SampleDataEvent): void {
            ++heardSecond;
            while (e.data.bytesAvailable >= 4 && samples.length < 800) samples.push(e.data.readFloat().toFixed(5));
        }

        private var removedAt: int = -1;

        private function onFrame(e: Event): void {
            ++frames;
            if (removedAt < 0 && samples.length >= 800) {
                removedAt = frames;
                trace("sample events: first " + heardFirst + " second " + (heardSecond > 0) + " capturing "
                      + (second.activityLevel >= 0));
                trace("data " + samples.join(" "));
                second.removeEventListener(SampleDataEvent.SAMPLE_DATA, onSamples);
                second.setLoopBack(false);
            }
            // 2,000 ms after the last consumer left capture has stopped.
            if (removedAt > 0 && frames == removedAt + 65) trace("after removal: activity " + second.activityLevel);
        }

        private function attempt(what: String, f: Function): void {
            try {
                f();
                trace(what + ": no error");
            } catch (e: Error) {
                trace(what + ": " + e.errorID);
            }
        }
    }
}
