package vantel.filesystem {
    // The modes a FileStream opens a file in.
    public final class FileMode {
        public static const READ: String = "read";
        public static const WRITE: String = "write";
        public static const UPDATE: String = "update";
        public static const APPEND: String = "append";

        public function FileMode() {
            super();
        }
    }
}
