package vantel.media {
    // Outgoing H.264 video: the base settings with a profile and a level,
    // which must be among the accepted names (else ArgumentError 2008 and
    // nothing stored).
    public class H264VideoStreamSettings extends VideoStreamSettings {
        private var m_profile: String;
        private var m_level: String;

        public function H264VideoStreamSettings() {
            super();
            m_profile = H264Profile.BASELINE;
            m_level = H264Level.LEVEL_2_1;
        }

        override public function get codec(): String {
            return VideoCodec.H264AVC;
        }

        public function setProfileLevel(profile: String, level: String): void {
            var lower: String = profile.toLowerCase();
            if (lower != H264Profile.BASELINE && lower != H264Profile.MAIN)
                Error.throwError(ArgumentError, 2008, "profile");
            if (level != H264Level.LEVEL_1 && level.toLowerCase() != H264Level.LEVEL_1B &&
                level != H264Level.LEVEL_1_1 && level != H264Level.LEVEL_1_2 && level != H264Level.LEVEL_1_3 &&
                level != H264Level.LEVEL_2 && level != H264Level.LEVEL_2_1 && level != H264Level.LEVEL_2_2 &&
                level != H264Level.LEVEL_3 && level != H264Level.LEVEL_3_1 && level != H264Level.LEVEL_3_2 &&
                level != H264Level.LEVEL_4 && level != H264Level.LEVEL_4_1 && level != H264Level.LEVEL_4_2 &&
                level != H264Level.LEVEL_5 && level != H264Level.LEVEL_5_1)
                Error.throwError(ArgumentError, 2008, "level");
            m_profile = profile;
            m_level = level;
        }

        public function get profile(): String {
            return m_profile;
        }

        public function get level(): String {
            return m_level;
        }
    }
}
