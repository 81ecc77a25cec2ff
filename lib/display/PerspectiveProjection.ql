package vantel.geom {
    // The perspective of a 3D display object or of the stage: field of view
    // in degrees, focal length and projection centre in pixels.
    [native(cls="PerspectiveProjectionClass", instance="PerspectiveProjectionObject", methods="auto")]
    public class PerspectiveProjection {
        public function PerspectiveProjection() {
            ctor();
        }

        private native function ctor(): void;
        public native function get fieldOfView(): Number;
        public native function set fieldOfView(fieldOfViewAngleInDegrees: Number): void;
        public native function get focalLength(): Number;
        public native function set focalLength(value: Number): void;
        public native function get projectionCenter(): Point;
        public native function set projectionCenter(p: Point): *;
        public native function toMatrix3D(): Matrix3D;
    }
}
