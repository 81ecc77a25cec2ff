package vantel.media {
    // How a video is decoded and shown (DivorEviviEvent.status, VideoEvent.status).
    public final class VideoStatus {
        public static const UNAVAILABLE: String = "unavailable";
        public static const SOFTWARE: String = "software";
        public static const ACCELERATED: String = "accelerated";

        public function VideoStatus() {
        }
    }
}
