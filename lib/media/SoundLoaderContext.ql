package vantel.media {
    // How a sound loaded from a URL is buffered (milliseconds of sound
    // before it plays) and whether a policy file is checked first.
    public class SoundLoaderContext {
        public var bufferTime: Number = 1000;
        public var checkPolicyFile: Boolean = false;

        public function SoundLoaderContext(bufferTime: Number = 1000, checkPolicyFile: Boolean = false) {
            this.checkPolicyFile = checkPolicyFile;
            this.bufferTime = bufferTime;
        }
    }
}
