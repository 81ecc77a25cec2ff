package vantel.display {
    import vantel.accessibility.AccessibilityProperties;
    import vantel.events.EventDispatcher;
    import vantel.geom.Matrix;
    import vantel.geom.Point;
    import vantel.geom.Rectangle;
    import vantel.geom.Transform;
    import vantel.geom.Vector3D;

    // The base of everything shown: the properties of its display node in
    // pixels, degrees and fractions, its place in the tree and the point
    // and bounds mappings. Only subclasses make instances.
    [native(cls="DisplayObjectClass", instance="DisplayObject", gc="exact", methods="auto")]
    public class DisplayObject extends EventDispatcher implements IBitmapDrawable {
        public function DisplayObject() {
            super();
        }

        public native function get root(): DisplayObject;
        public native function get stage(): Stage;
        public native function get loaderInfo(): LoaderInfo;
        public native function get name(): String;
        public native function set name(value: String): void;
        public native function get parent(): DisplayObjectContainer;
        public native function get mask(): DisplayObject;
        public native function set mask(value: DisplayObject): void;
        public native function get visible(): Boolean;
        public native function set visible(value: Boolean): void;
        public native function get x(): Number;
        public native function set x(value: Number): void;
        public native function get y(): Number;
        public native function set y(value: Number): void;
        public native function get scaleX(): Number;
        public native function set scaleX(value: Number): void;
        public native function get scaleY(): Number;
        public native function set scaleY(value: Number): void;
        // The pointer in this object's space.
        public native function get mouseX(): Number;
        public native function get mouseY(): Number;
        public native function get rotation(): Number;
        public native function set rotation(value: Number): void;
        public native function get z(): Number;
        public native function set z(value: Number): void;
        public native function get rotationX(): Number;
        public native function set rotationX(value: Number): void;
        public native function get rotationY(): Number;
        public native function set rotationY(value: Number): void;
        public native function get rotationZ(): Number;
        public native function set rotationZ(value: Number): void;
        public native function get scaleZ(): Number;
        public native function set scaleZ(value: Number): void;
        public native function get alpha(): Number;
        public native function set alpha(value: Number): void;
        public native function get width(): Number;
        public native function set width(value: Number): void;
        public native function get height(): Number;
        public native function set height(value: Number): void;
        public native function get blendMode(): String;
        public native function set blendMode(value: String): void;
        public native function get cacheAsBitmap(): Boolean;
        public native function set cacheAsBitmap(value: Boolean): void;
        public native function get opaqueBackground(): Object;
        public native function set opaqueBackground(value: Object): void;
        [API("686")]
        public native function get metaData(): Object;
        [API("686")]
        public native function set metaData(value: Object): void;
        [API("668")]
        public native function get cacheAsBitmapMatrix(): Matrix;
        [API("668")]
        public native function set cacheAsBitmapMatrix(value: Matrix): void;
        public native function get accessibilityProperties(): AccessibilityProperties;
        public native function set accessibilityProperties(value: AccessibilityProperties): void;
        [Version("10")]
        public native function set blendShader(value: Shader): void;
        public native function get scrollRect(): Rectangle;
        public native function set scrollRect(value: Rectangle): void;
        public native function get scale9Grid(): Rectangle;
        public native function set scale9Grid(value: Rectangle): void;
        public native function globalToLocal(point: Point): Point;
        public native function localToGlobal(point: Point): Point;
        public native function getBounds(targetCoordinateSpace: DisplayObject): Rectangle;
        public native function getRect(targetCoordinateSpace: DisplayObject): Rectangle;
        public native function get filters(): Array;
        public native function set filters(value: Array): void;
        public native function get transform(): Transform;
        public native function set transform(value: Transform): void;
        [Version("10")]
        public native function globalToLocal3D(point: Point): Vector3D;
        [Version("10")]
        public native function local3DToGlobal(point3d: Vector3D): Point;

        public function hitTestObject(obj: DisplayObject): Boolean {
            return _hitTest(false, 0, 0, false, obj);
        }

        public function hitTestPoint(x: Number, y: Number, shapeFlag: Boolean = false): Boolean {
            return _hitTest(true, x, y, shapeFlag, null);
        }

        private native function _hitTest(usePoint: Boolean, x: Number, y: Number, shapeFlag: Boolean, other: DisplayObject): Boolean;
    }
}
