package vantel.display3D.textures {
    import vantel.events.EventDispatcher;

    // What the textures of a context share: their disposal. Only Context3D
    // makes textures.
    [native(cls="TextureBase3DClass", instance="TextureBase3DObject", gc="exact", methods="auto")]
    public class TextureBase extends EventDispatcher {
        public native function dispose(): void;

        public function TextureBase() {
            super();
        }
    }
}
