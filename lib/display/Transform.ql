package vantel.geom {
    import vantel.display.DisplayObject;

    // A live view on one display object's matrix, colour transform, 3D
    // matrix and projection: every read and write goes to the object.
    [native(cls="TransformClass", instance="TransformObject", methods="auto")]
    public class Transform {
        public function Transform(displayObject: DisplayObject) {
            super();
            ctor(displayObject);
        }

        private native function ctor(displayObject: DisplayObject): void;
        public native function get matrix(): Matrix;
        public native function set matrix(value: Matrix): void;
        public native function get colorTransform(): ColorTransform;
        public native function set colorTransform(value: ColorTransform): void;
        public native function get concatenatedMatrix(): Matrix;
        public native function get concatenatedColorTransform(): ColorTransform;
        public native function get pixelBounds(): Rectangle;
        [Version("10")]
        public native function get matrix3D(): Matrix3D;
        [Version("10")]
        public native function set matrix3D(m: Matrix3D): *;
        [Version("10")]
        public native function getRelativeMatrix3D(relativeTo: DisplayObject): Matrix3D;
        [Version("10")]
        public native function get perspectiveProjection(): PerspectiveProjection;
        [Version("10")]
        public native function set perspectiveProjection(pm: PerspectiveProjection): void;
    }
}
