package vantel.geom {
    // A per-channel colour adjustment: each channel value v becomes
    // v * multiplier + offset. Nothing clamps or rounds the fields.
    public class ColorTransform {
        public var redMultiplier: Number;
        public var greenMultiplier: Number;
        public var blueMultiplier: Number;
        public var alphaMultiplier: Number;
        public var redOffset: Number;
        public var greenOffset: Number;
        public var blueOffset: Number;
        public var alphaOffset: Number;

        public function ColorTransform(redMultiplier: Number = 1.0, greenMultiplier: Number = 1.0,
                                       blueMultiplier: Number = 1.0, alphaMultiplier: Number = 1.0,
                                       redOffset: Number = 0, greenOffset: Number = 0, blueOffset: Number = 0,
                                       alphaOffset: Number = 0) {
            this.redMultiplier = redMultiplier;
            this.greenMultiplier = greenMultiplier;
            this.blueMultiplier = blueMultiplier;
            this.alphaMultiplier = alphaMultiplier;
            this.redOffset = redOffset;
            this.greenOffset = greenOffset;
            this.blueOffset = blueOffset;
            this.alphaOffset = alphaOffset;
        }

        // The offsets are not masked: one above 255 spills into the next
        // byte, a negative one sets the high bits.
        public function get color(): uint {
            return uint((int(redOffset) << 16) | (int(greenOffset) << 8) | int(blueOffset));
        }

        // The alpha byte of the value is ignored; the alpha fields stay.
        public function set color(newColor: uint): void {
            redMultiplier = 0;
            greenMultiplier = 0;
            blueMultiplier = 0;
            redOffset = (newColor >> 16) & 255;
            greenOffset = (newColor >> 8) & 255;
            blueOffset = newColor & 255;
        }

        // second applies first, this transform afterwards.
        public function concat(second: ColorTransform): void {
            alphaOffset = alphaOffset + alphaMultiplier * second.alphaOffset;
            alphaMultiplier = alphaMultiplier * second.alphaMultiplier;
            redOffset = redOffset + redMultiplier * second.redOffset;
            redMultiplier = redMultiplier * second.redMultiplier;
            greenOffset = greenOffset + greenMultiplier * second.greenOffset;
            greenMultiplier = greenMultiplier * second.greenMultiplier;
            blueOffset = blueOffset + blueMultiplier * second.blueOffset;
            blueMultiplier = blueMultiplier * second.blueMultiplier;
        }

        public function toString(): String {
            return "(redMultiplier=" + redMultiplier + ", greenMultiplier=" + greenMultiplier + ", blueMultiplier="
                + blueMultiplier + ", alphaMultiplier=" + alphaMultiplier + ", redOffset=" + redOffset
                + ", greenOffset=" + greenOffset + ", blueOffset=" + blueOffset + ", alphaOffset=" + alphaOffset
                + ")";
        }
    }
}
