package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.SampleDataEvent;
    import vantel.media.AudioPlaybackMode;
    import vantel.media.Sound;
    import vantel.media.SoundMixer;

    // A generated sound plays from the start (the mixer's device opens);
    // the content then asks for voice playback with the loudspeaker on its
    // second frame and for media playback again on its fourth.
    public class Main extends Sprite {
        private var frame: int = 0;

        public function Main() {
            var tone: Sound = new Sound();
            tone.addEventListener(SampleDataEvent.SAMPLE_DATA, function (e: SampleDataEvent): void {
                for (var i: int = 0; i < 2048; i++) {
                    e.data.writeFloat(0);
                    e.data.writeFloat(0);
                }
            });
            tone.play();
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                frame++;
                if (frame == 2) {
                    SoundMixer.useSpeakerphoneForVoice = true;
                    SoundMixer.audioPlaybackMode = AudioPlaybackMode.VOICE;
                    trace("mode " + SoundMixer.audioPlaybackMode);
                } else if (frame == 4) {
                    SoundMixer.audioPlaybackMode = AudioPlaybackMode.MEDIA;
                    trace("mode " + SoundMixer.audioPlaybackMode);
                }
            });
        }
    }
}
