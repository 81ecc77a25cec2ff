package vantel.display {
    // The content-file versions a loaded file's qvfVersion names.
    public final class QVFVersion {
        public static const VANTEL1: uint = 1;
        public static const VANTEL2: uint = 2;
        public static const VANTEL3: uint = 3;
        public static const VANTEL4: uint = 4;
        public static const VANTEL5: uint = 5;
        public static const VANTEL6: uint = 6;
        public static const VANTEL7: uint = 7;
        public static const VANTEL8: uint = 8;
        public static const VANTEL9: uint = 9;
        public static const VANTEL10: uint = 10;
        public static const VANTEL11: uint = 11;
        public static const VANTEL12: uint = 12;

        public function QVFVersion() {
        }
    }
}
