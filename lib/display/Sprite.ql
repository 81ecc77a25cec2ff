package vantel.display {
    import vantel.geom.Rectangle;
    import vantel.media.SoundTransform;

    // A container with a node of its own; its timeline children become its
    // named properties when it is constructed.
    [native(cls="SpriteClass", instance="SpriteObject", gc="exact", methods="auto")]
    public class Sprite extends DisplayObjectContainer {
        public function Sprite() {
            super();
            constructChildren();
        }

        public native function get graphics(): Graphics;
        public native function get buttonMode(): Boolean;
        public native function set buttonMode(value: Boolean): void;
        public native function startDrag(lockCenter: Boolean = false, bounds: Rectangle = null): void;
        public native function stopDrag(): void;
        [API("667")]
        public native function startTouchDrag(touchPointID: int, lockCenter: Boolean = false, bounds: Rectangle = null): void;
        [API("667")]
        public native function stopTouchDrag(touchPointID: int): void;
        public native function get dropTarget(): DisplayObject;
        public native function constructChildren(): void;
        public native function get hitArea(): Sprite;
        public native function set hitArea(value: Sprite): void;
        public native function get useHandCursor(): Boolean;
        public native function set useHandCursor(value: Boolean): void;
        // What the sounds of the sprite's timeline play through.
        public native function get soundTransform(): SoundTransform;
        public native function set soundTransform(value: SoundTransform): void;
    }
}
