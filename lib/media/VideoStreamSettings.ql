package vantel.media {
    // How outgoing video is to be encoded: frame size, frame rate, bandwidth,
    // quality and key-frame interval. The setters bring each value into its
    // range; -1 (unset) always passes unchanged.
    public class VideoStreamSettings {
        private var m_height: int;
        private var m_width: int;
        private var m_fps: Number;
        private var m_bandwidth: int;
        private var m_quality: int;
        private var m_keyFrameInterval: int;

        public function VideoStreamSettings() {
            super();
            m_height = -1;
            m_width = -1;
            m_fps = -1;
            m_bandwidth = -1;
            m_quality = -1;
            m_keyFrameInterval = -1;
        }

        public function setMode(width: int, height: int, fps: Number): void {
            if (width < 1 && width != -1) width = 1;
            if (height < 1 && height != -1) height = 1;
            if (isNaN(fps)) fps = 0;
            if (fps < 0 && fps != -1) fps = 0;
            if (width > 1920) width = 1920;
            if (height > 1920) height = 1920;
            if (fps > 60) fps = 60;
            m_width = width;
            m_height = height;
            m_fps = fps;
        }

        public function setQuality(bandwidth: int, quality: int): void {
            if (bandwidth < 0 && bandwidth != -1) bandwidth = 0;
            if (quality < 0 && quality != -1) quality = 0;
            if (quality > 100) quality = 100;
            m_bandwidth = bandwidth;
            m_quality = quality;
        }

        public function setKeyFrameInterval(keyFrameInterval: int): void {
            if (keyFrameInterval < 1 && keyFrameInterval != -1) keyFrameInterval = 1;
            if (keyFrameInterval > 300) keyFrameInterval = 300;
            m_keyFrameInterval = keyFrameInterval;
        }

        public function get width(): int {
            return m_width;
        }

        public function get height(): int {
            return m_height;
        }

        public function get fps(): Number {
            return m_fps;
        }

        public function get bandwidth(): int {
            return m_bandwidth;
        }

        public function get quality(): int {
            return m_quality;
        }

        public function get keyFrameInterval(): int {
            return m_keyFrameInterval;
        }

        public function get codec(): String {
            return VideoCodec.SORENSON;
        }
    }
}
