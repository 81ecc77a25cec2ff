package {
    // The benchmark of the legacy BitmapData natives calls them from C++;
    // its world needs a class of its own.
    public class BitmapDataBench {
        public static function ready(n: int): Number {
            return n;
        }
    }
}
