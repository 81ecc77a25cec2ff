package vantel.display {
    import vantel.accessibility.AccessibilityProperties;
    import vantel.errors.IllegalOperationError;
    import vantel.events.Event;
    import vantel.geom.Rectangle;
    import vantel.geom.Transform;
    import vantel.media.DivorEvivi;

    // The root container of one window's display list. Only the player
    // makes stages. The stage belongs to the content that owns the root of
    // its list: most of its members check that the caller may reach that
    // content, and the display-object setters that mean nothing for a stage
    // fail with 2071.
    [native(cls="StageClass", instance="StageObject", gc="exact", methods="auto")]
    public class Stage extends DisplayObjectContainer {
        public static const kInvalidParamError: uint = 2004;

        public function Stage() {
            super();
        }

        public native function requireOwnerPermissions(): void;
        public native function get frameRate(): Number;
        public native function set frameRate(value: Number): void;
        public native function invalidate(): void;
        public native function get scaleMode(): String;
        public native function set scaleMode(value: String): void;
        public native function get align(): String;
        public native function set align(value: String): void;
        public native function get stageWidth(): int;
        public native function set stageWidth(value: int): void;
        public native function get stageHeight(): int;
        public native function set stageHeight(value: int): void;
        public native function get showDefaultContextMenu(): Boolean;
        public native function set showDefaultContextMenu(value: Boolean): void;
        public native function get focus(): InteractiveObject;
        public native function set focus(newFocus: InteractiveObject): void;
        public native function _assignFocus(objectToFocus: InteractiveObject, direction: String): void;
        public native function isFocusInaccessible(): Boolean;
        public native function get colorCorrection(): String;
        public native function set colorCorrection(value: String): void;
        public native function get colorCorrectionSupport(): String;
        public native function get stageFocusRect(): Boolean;
        public native function set stageFocusRect(on: Boolean): void;
        public native function get quality(): String;
        public native function set quality(value: String): void;
        public native function get displayState(): String;
        public native function set displayState(value: String): void;
        public native function get fullScreenSourceRect(): Rectangle;
        public native function set fullScreenSourceRect(value: Rectangle): void;
        public native function get fullScreenWidth(): uint;
        public native function get fullScreenHeight(): uint;
        [API("670")]
        public native function get allowsFullScreen(): Boolean;
        [API("680")]
        public native function get allowsFullScreenInteractive(): Boolean;
        [API("674")]
        public native function get displayContextInfo(): String;
        public native function get wmodeGPU(): Boolean;
        [API("678")]
        public native function get mouseLock(): Boolean;
        [API("678")]
        public native function set mouseLock(value: Boolean): void;
        [API("670")]
        public native function get color(): uint;
        [API("670")]
        public native function set color(color: uint): void;
        [API("670")]
        public native function get softKeyboardRect(): Rectangle;
        // One per stage-video plane the display offers; empty without any.
        [API("667")]
        public native function get divorEvivis(): Vector.<DivorEvivi>;
        // The stage's one 3D layer, made on first use.
        [API("674")]
        public native function get zeziz3As(): Vector.<Zeziz3A>;
        override public native function removeChildAt(index: int): DisplayObject;
        override public native function swapChildrenAt(index1: int, index2: int): void;
        [API("682")]
        public native function get contentsScaleFactor(): Number;
        public native function get orientation(): String;
        public native function get deviceOrientation(): String;
        public native function set _orientation(value: String): void;
        public native function set _aspectRatio(value: String): void;
        public native function get autoOrients(): Boolean;
        public native function setAutoOrients(value: Boolean): void;
        // Whether the stage turns with the device on this platform.
        public static native function get supportsOrientationChange(): Boolean;
        [API("671")]
        public native function get supportedOrientations(): Vector.<String>;
        public native function get _nativeWindow(): NativeWindow;

        [API("661")]
        public function get nativeWindow(): NativeWindow {
            return _nativeWindow;
        }

        [API("671")]
        public function _supportedOrientations_stubImpl(): Vector.<String> {
            return new Vector.<String>();
        }

        [API("671")]
        public function set autoOrients(value: Boolean): void {
            setAutoOrients(value);
        }

        [API("661")]
        public function assignFocus(objectToFocus: InteractiveObject, direction: String): void {
            if (direction != FocusDirection.TOP && direction != FocusDirection.BOTTOM
                && direction != FocusDirection.NONE)
                Error.throwError(ArgumentError, kInvalidParamError);
            _assignFocus(objectToFocus, direction);
        }

        public function setOrientation(newOrientation: String): void {
            if (newOrientation === "default" || newOrientation === "rotatedLeft"
                || newOrientation === "rotatedRight" || newOrientation === "upsideDown")
                _orientation = newOrientation;
            else
                Error.throwError(ArgumentError, kInvalidParamError);
        }

        public function setAspectRatio(newAspectRatio: String): void {
            if (newAspectRatio === "portrait" || newAspectRatio === "landscape" || newAspectRatio === "any")
                _aspectRatio = newAspectRatio;
            else
                Error.throwError(ArgumentError, kInvalidParamError);
        }

        public function get constructor(): * {
            return null;
        }

        public function set constructor(value: *): void {
        }

        // ---- Members of a display object the stage does not have

        override public function set name(value: String): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set mask(value: DisplayObject): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set visible(value: Boolean): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set x(value: Number): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set y(value: Number): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set scaleX(value: Number): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set scaleY(value: Number): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set rotation(value: Number): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set alpha(value: Number): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set cacheAsBitmap(value: Boolean): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set opaqueBackground(value: Object): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set scrollRect(value: Rectangle): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set blendMode(value: String): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set transform(value: Transform): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set scale9Grid(value: Rectangle): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set width(value: Number): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set height(value: Number): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set z(value: Number): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set scaleZ(value: Number): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set rotationX(value: Number): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set rotationY(value: Number): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set rotationZ(value: Number): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set filters(value: Array): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set accessibilityProperties(value: AccessibilityProperties): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set tabEnabled(value: Boolean): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set tabIndex(value: int): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set focusRect(value: Object): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set mouseEnabled(value: Boolean): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set accessibilityImplementation(value: Object): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        override public function set contextMenu(value: NativeMenu): void {
            Error.throwError(IllegalOperationError, 2071);
        }

        // ---- Members only the stage's owner may use

        override public function addChild(child: DisplayObject): DisplayObject {
            requireOwnerPermissions();
            return super.addChild(child);
        }
        override public function addChildAt(child: DisplayObject, index: int): DisplayObject {
            requireOwnerPermissions();
            return super.addChildAt(child, index);
        }
        override public function setChildIndex(child: DisplayObject, index: int): void {
            requireOwnerPermissions();
            super.setChildIndex(child, index);
        }
        override public function addEventListener(type: String, listener: Function, useCapture: Boolean = false,
                                                  priority: int = 0, useWeakReference: Boolean = false): void {
            requireOwnerPermissions();
            super.addEventListener(type, listener, useCapture, priority, useWeakReference);
        }
        override public function dispatchEvent(event: Event): Boolean {
            requireOwnerPermissions();
            return super.dispatchEvent(event);
        }
        override public function hasEventListener(type: String): Boolean {
            requireOwnerPermissions();
            return super.hasEventListener(type);
        }
        override public function willTrigger(type: String): Boolean {
            requireOwnerPermissions();
            return super.willTrigger(type);
        }
        override public function get width(): Number {
            requireOwnerPermissions();
            return super.width;
        }
        override public function get height(): Number {
            requireOwnerPermissions();
            return super.height;
        }
        override public function get mouseChildren(): Boolean {
            requireOwnerPermissions();
            return super.mouseChildren;
        }
        override public function set mouseChildren(value: Boolean): void {
            requireOwnerPermissions();
            super.mouseChildren = value;
        }
        override public function get numChildren(): int {
            requireOwnerPermissions();
            return super.numChildren;
        }
    }
}
