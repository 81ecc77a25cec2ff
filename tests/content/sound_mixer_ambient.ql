// An application of API level 22: "ambient" is not yet a playback mode of
// the sound mixer (it is from level 23), whatever the library knows.
package {
    import vantel.display.Sprite;
    import vantel.media.AudioPlaybackMode;
    import vantel.media.SoundMixer;

    public class Main extends Sprite {
        public function Main() {
            SoundMixer.audioPlaybackMode = AudioPlaybackMode.VOICE;
            try {
                SoundMixer.audioPlaybackMode = AudioPlaybackMode.AMBIENT;
                trace("ambient taken");
            } catch (e:Error) {
                trace("ambient: " + e.name + " " + e.errorID);
            }
            trace("mode " + SoundMixer.audioPlaybackMode);
        }
    }
}
