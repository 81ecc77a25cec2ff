package vantel.media {
    // The volume and the four channel gains of a sound, stored as given
    // (no clamping). The pan is expressed through the gains.
    [native(cls="SoundTransformClass", instance="SoundTransformObject", methods="auto")]
    public final class SoundTransform {
        public function SoundTransform(vol: Number = 1, panning: Number = 0) {
            volume = vol;
            pan = panning;
        }

        public native function get volume(): Number;
        public native function set volume(value: Number): void;
        public native function get leftToLeft(): Number;
        public native function set leftToLeft(value: Number): void;
        public native function get leftToRight(): Number;
        public native function set leftToRight(value: Number): void;
        public native function get rightToRight(): Number;
        public native function set rightToRight(value: Number): void;
        public native function get rightToLeft(): Number;
        public native function set rightToLeft(value: Number): void;

        // Only a transform without cross gains has a pan; the right gain is
        // not read back.
        public function get pan(): Number {
            if (leftToRight == 0 && rightToLeft == 0) return 1 - leftToLeft * leftToLeft;
            return 0;
        }

        public function set pan(p: Number): void {
            leftToLeft = Math.sqrt(1 - p);
            leftToRight = 0;
            rightToRight = Math.sqrt(1 + p);
            rightToLeft = 0;
        }
    }
}
