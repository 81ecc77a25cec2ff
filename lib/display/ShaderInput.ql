package vantel.display {
    // An input image of a shader: a BitmapData, a ByteArray or a
    // Vector.<Number>, with the size it is read at.
    [native(cls="ShaderInputClass", instance="ShaderInputObject", methods="auto")]
    public final dynamic class ShaderInput {
        public function ShaderInput() {
            super();
        }

        public native function get input(): Object;
        public native function set input(value: Object): void;
        public native function get width(): int;
        public native function set width(value: int): void;
        public native function get height(): int;
        public native function set height(value: int): void;
        public native function get channels(): int;
        public native function get index(): int;
    }
}
