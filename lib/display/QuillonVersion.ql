package vantel.display {
    // The script-language versions a loaded file's quillonVersion names.
    public final class QuillonVersion {
        public static const QUILLON2: uint = 2;
        public static const QUILLON3: uint = 3;

        public function QuillonVersion() {
        }
    }
}
