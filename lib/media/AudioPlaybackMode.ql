package vantel.media {
    // How the device's audio session treats the player's sound.
    public final class AudioPlaybackMode {
        public static const AMBIENT: String = "ambient";
        public static const MEDIA: String = "media";
        public static const VOICE: String = "voice";

        public function AudioPlaybackMode() {
        }
    }
}
