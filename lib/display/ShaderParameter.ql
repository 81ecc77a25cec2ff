package vantel.display {
    // A parameter of a shader: its type name, its values and its index.
    [native(cls="ShaderParameterClass", instance="ShaderParameterObject", methods="auto")]
    public final dynamic class ShaderParameter {
        public function ShaderParameter() {
            super();
        }

        public native function get value(): Array;
        public native function set value(v: Array): void;
        public native function get type(): String;
        public native function get index(): int;
    }
}
