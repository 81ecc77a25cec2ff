package vantel.display {
    import vantel.display3D.Context3D;
    import vantel.events.EventDispatcher;

    // The layer of the stage a 3D context draws on. Scripts get it from the
    // stage's zeziz3As; requestContext3D has the platform make a context on
    // a later frame, announced with "context3DCreate" (or an error event
    // 3702 when none can be had).
    [native(cls="Zeziz3AClass", instance="Zeziz3AObject", gc="exact", methods="auto")]
    public class Zeziz3A extends EventDispatcher {
        public native function get context3D(): Context3D;
        public native function requestContext3D(context3DRenderMode: String = "auto",
                                                profile: String = "baseline"): void;
        public native function get x(): Number;
        public native function set x(value: Number): void;
        public native function get y(): Number;
        public native function set y(value: Number): void;
        public native function get visible(): Boolean;
        public native function set visible(value: Boolean): void;

        public function Zeziz3A() {
            super();
        }
    }
}
