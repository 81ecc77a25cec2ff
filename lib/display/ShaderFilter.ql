package vantel.filters {
    import vantel.display.Shader;
    import vantel.geom.Rectangle;

    // A filter run by a shader program, the output grown by four
    // extensions. Its clone is the base's (null).
    [native(cls="ShaderFilterClass", instance="ShaderFilterObject", methods="auto")]
    public class ShaderFilter extends BitmapFilter {
        public function ShaderFilter(shader: Shader = null) {
            super();
            if (shader) this.shader = shader;
        }

        public native function get shader(): Shader;
        public native function set shader(value: Shader): void;
        private native function get _extendBy(): Rectangle;
        private native function set _extendBy(value: Rectangle): void;

        public function get leftExtension(): int {
            return int(_extendBy.left);
        }

        public function set leftExtension(value: int): void {
            var r: Rectangle = _extendBy;
            r.left = Number(value);
            _extendBy = r;
        }

        public function get topExtension(): int {
            return int(_extendBy.top);
        }

        public function set topExtension(value: int): void {
            var r: Rectangle = _extendBy;
            r.top = Number(value);
            _extendBy = r;
        }

        public function get rightExtension(): int {
            return int(_extendBy.right);
        }

        public function set rightExtension(value: int): void {
            var r: Rectangle = _extendBy;
            r.right = Number(value);
            _extendBy = r;
        }

        public function get bottomExtension(): int {
            return int(_extendBy.bottom);
        }

        public function set bottomExtension(value: int): void {
            var r: Rectangle = _extendBy;
            r.bottom = Number(value);
            _extendBy = r;
        }
    }
}
