package vantel.media {
    // The options of a microphone's enhanced audio processing. The setters
    // keep only the values the processing knows and drop any other without
    // notice; automatic gain is never on.
    public final class MicrophoneEnhancedOptions {
        private var m_mode: String;
        private var m_echoPath: int;
        private var m_nlp: Boolean;
        private var m_isVoiceDetected: int;

        public function MicrophoneEnhancedOptions() {
            m_mode = MicrophoneEnhancedMode.FULL_DUPLEX;
            m_echoPath = 128;
            m_nlp = true;
            m_isVoiceDetected = -1;
        }

        public function get mode(): String {
            return m_mode;
        }

        public function set mode(value: String): void {
            if (value == MicrophoneEnhancedMode.FULL_DUPLEX || value == MicrophoneEnhancedMode.HALF_DUPLEX ||
                value == MicrophoneEnhancedMode.HEADSET || value == MicrophoneEnhancedMode.SPEAKER_MUTE ||
                value == MicrophoneEnhancedMode.OFF)
                m_mode = value;
        }

        public function get echoPath(): int {
            return m_echoPath;
        }

        public function set echoPath(value: int): void {
            if (value == 128 || value == 256) m_echoPath = value;
        }

        public function get nonLinearProcessing(): Boolean {
            return m_nlp;
        }

        public function set nonLinearProcessing(value: Boolean): void {
            m_nlp = value;
        }

        public function get autoGain(): Boolean {
            return false;
        }

        public function set autoGain(value: Boolean): void {
        }

        public function get isVoiceDetected(): int {
            return m_isVoiceDetected;
        }

        public function set isVoiceDetected(value: int): void {
            m_isVoiceDetected = value;
        }
    }
}
