package vantel.probe {
    // A script-only class of the library.
    public class ProbeLog {
        public static var last:int = 0;
        public static function note(n:int):int {
            last = n;
            return n;
        }
    }
}
