package vantel.display {
    // Shows a BitmapData. Until display objects exist a Bitmap stands on its
    // own: it keeps its bitmap data, pixel snapping and smoothing, and the
    // node that shows them is not on any display list.
    // MERGE: extends DisplayObject once that class is in the player library.
    [native(cls="BitmapClass", instance="BitmapObject", gc="exact", methods="auto")]
    public class Bitmap {
        public function Bitmap(bitmapData: BitmapData = null, pixelSnapping: String = "auto", smoothing: Boolean = false) {
            ctor(bitmapData, pixelSnapping, smoothing);
        }

        private native function ctor(bitmapData: BitmapData, pixelSnapping: String, smoothing: Boolean): void;

        public native function get bitmapData(): BitmapData;
        public native function set bitmapData(value: BitmapData): void;
        public native function get pixelSnapping(): String;
        public native function set pixelSnapping(value: String): void;
        public native function get smoothing(): Boolean;
        public native function set smoothing(value: Boolean): void;
    }
}
