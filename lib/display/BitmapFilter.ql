package vantel.filters {
    // The base of the filters a display object or a bitmap can be given.
    // Only the concrete filters make instances.
    [native(cls="BitmapFilterClass", instance="BitmapFilterObject", methods="auto")]
    public class BitmapFilter {
        public function BitmapFilter() {
            super();
        }

        public function clone(): BitmapFilter {
            return null;
        }
    }
}
