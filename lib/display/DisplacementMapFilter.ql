package vantel.filters {
    import vantel.display.BitmapData;
    import vantel.geom.Point;

    // Moves every pixel by amounts read from two channels of a map bitmap
    // placed at mapPoint, scaled by scaleX and scaleY (±65535).
    [native(cls="DisplacementMapFilterClass", instance="DisplacementMapFilterObject", methods="auto")]
    public final class DisplacementMapFilter extends BitmapFilter {
        public function DisplacementMapFilter(mapBitmap: BitmapData = null, mapPoint: Point = null,
                                              componentX: uint = 0, componentY: uint = 0, scaleX: Number = 0.0,
                                              scaleY: Number = 0.0, mode: String = "wrap", color: uint = 0,
                                              alpha: Number = 0.0) {
            super();
            if (mapBitmap != null) this.mapBitmap = mapBitmap;
            if (mapPoint != null) this.mapPoint = mapPoint;
            this.componentX = componentX;
            this.componentY = componentY;
            this.scaleX = scaleX;
            this.scaleY = scaleY;
            this.mode = mode;
            this.color = color;
            this.alpha = alpha;
        }

        public native function get mapBitmap(): BitmapData;
        public native function set mapBitmap(value: BitmapData): void;
        public native function get mapPoint(): Point;
        public native function set mapPoint(value: Point): void;
        public native function get componentX(): uint;
        public native function set componentX(value: uint): void;
        public native function get componentY(): uint;
        public native function set componentY(value: uint): void;
        public native function get scaleX(): Number;
        public native function set scaleX(value: Number): void;
        public native function get scaleY(): Number;
        public native function set scaleY(value: Number): void;
        public native function get mode(): String;
        public native function set mode(value: String): void;
        public native function get color(): uint;
        public native function set color(value: uint): void;
        public native function get alpha(): Number;
        public native function set alpha(value: Number): void;

        override public function clone(): BitmapFilter {
            return new DisplacementMapFilter(mapBitmap, mapPoint, componentX, componentY, scaleX, scaleY, mode,
                                             color, alpha);
        }
    }
}
