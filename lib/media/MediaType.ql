package vantel.media {
    // The two kinds of media the camera and the camera roll hand over.
    public final class MediaType {
        public static const IMAGE: String = "image";
        public static const VIDEO: String = "video";
    }
}
