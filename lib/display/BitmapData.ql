package vantel.display {
    import vantel.filters.BitmapFilter;
    import vantel.geom.Point;
    import vantel.geom.Rectangle;
    import vantel.utils.ByteArray;

    // A rectangle of 32-bit pixels (alpha in the top byte) that scripts
    // make, read and change, and that Bitmap shows. A subclass bound to an
    // embedded image shows that image whatever its constructor is given.
    [native(cls="BitmapDataClass", instance="BitmapDataObject", methods="auto")]
    public class BitmapData implements IBitmapDrawable {
        public function BitmapData(width: int, height: int, transparent: Boolean = true, fillColor: uint = 0xFFFFFFFF) {
            ctor(width, height, transparent, fillColor);
        }

        private native function ctor(width: int, height: int, transparent: Boolean, fillColor: uint): void;

        public native function clone(): BitmapData;
        public native function get width(): int;
        public native function get height(): int;
        public native function get transparent(): Boolean;

        // Read through the accessors, so that a subclass may answer otherwise.
        public function get rect(): Rectangle {
            return new Rectangle(0, 0, this.width, this.height);
        }

        public native function getPixel(x: int, y: int): uint;
        public native function getPixel32(x: int, y: int): uint;
        public native function setPixel(x: int, y: int, color: uint): void;
        public native function setPixel32(x: int, y: int, color: uint): void;
        public native function fillRect(rect: Rectangle, color: uint): void;
        public native function lock(): void;
        public native function unlock(changeRect: Rectangle = null): void;
        public native function scroll(x: int, y: int): void;
        public native function dispose(): void;
        public native function getPixels(rect: Rectangle): ByteArray;
        public native function copyPixelsToByteArray(rect: Rectangle, data: ByteArray): void;
        public native function setPixels(rect: Rectangle, inputByteArray: ByteArray): void;
        public native function getVector(rect: Rectangle): Vector.<uint>;
        public native function setVector(rect: Rectangle, inputVector: Vector.<uint>): void;
        public native function applyFilter(sourceBitmapData: BitmapData, sourceRect: Rectangle, destPoint: Point,
                                           filter: BitmapFilter): void;
        public native function generateFilterRect(sourceRect: Rectangle, filter: BitmapFilter): Rectangle;
    }
}
