package vantel.filters {
    // A box blur of the given amounts (0 to 255 pixels), run quality times.
    [native(cls="BlurFilterClass", instance="BlurFilterObject", methods="auto")]
    public final class BlurFilter extends BitmapFilter {
        public function BlurFilter(blurX: Number = 4.0, blurY: Number = 4.0, quality: int = 1) {
            super();
            this.blurX = blurX;
            this.blurY = blurY;
            this.quality = quality;
        }

        public native function get blurX(): Number;
        public native function set blurX(value: Number): void;
        public native function get blurY(): Number;
        public native function set blurY(value: Number): void;
        public native function get quality(): int;
        public native function set quality(value: int): void;

        override public function clone(): BitmapFilter {
            return new BlurFilter(blurX, blurY, quality);
        }
    }
}
