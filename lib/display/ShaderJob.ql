package vantel.display {
    import vantel.events.EventDispatcher;

    // A shader run over a width × height grid on background threads, its
    // result written into a BitmapData, a ByteArray or a Vector.<Number>
    // and announced by a "complete" ShaderEvent on a later frame.
    [native(cls="ShaderJobClass", instance="ShaderJobObject", methods="auto")]
    public class ShaderJob extends EventDispatcher {
        public function ShaderJob(shader: Shader = null, target: Object = null, width: int = 0, height: int = 0) {
            super();
            if (shader) this.shader = shader;
            if (target) this.target = target;
            this.width = width;
            this.height = height;
        }

        public native function start(waitForCompletion: Boolean = false): void;
        public native function cancel(): void;
        public native function get shader(): Shader;
        public native function set shader(value: Shader): void;
        public native function get target(): Object;
        public native function set target(value: Object): void;
        public native function get width(): int;
        public native function set width(value: int): void;
        public native function get height(): int;
        public native function set height(value: int): void;
        public native function get progress(): Number;
    }
}
