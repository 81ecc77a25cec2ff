package vantel.display {
    import vantel.utils.ByteArray;

    // A pixel shader: its byte code as a ShaderData, and the precision its
    // programs are asked for.
    [native(cls="ShaderClass", instance="ShaderObject", methods="auto")]
    public class Shader {
        public function Shader(code: ByteArray = null) {
            super();
            if (code) byteCode = code;
        }

        public function set byteCode(code: ByteArray): void {
            data = new ShaderData(code);
        }

        public native function get data(): ShaderData;
        public native function set data(value: ShaderData): void;
        public native function get precisionHint(): String;
        public native function set precisionHint(value: String): void;
    }
}
