package vantel.filters {
    // Where a bevel or gradient filter draws: inside, outside or both.
    public final class BitmapFilterType {
        public static const INNER: String = "inner";
        public static const OUTER: String = "outer";
        public static const FULL: String = "full";
    }
}
