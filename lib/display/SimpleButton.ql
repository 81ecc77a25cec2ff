package vantel.display {
    import vantel.media.SoundTransform;

    // A button of three shown states and a hit area; the player switches
    // the shown state on pointer input.
    [native(cls="SimpleButtonClass", instance="SimpleButtonObject", gc="exact", methods="auto")]
    public class SimpleButton extends InteractiveObject {
        public function SimpleButton(upState: DisplayObject = null, overState: DisplayObject = null, downState: DisplayObject = null, hitTestState: DisplayObject = null) {
            super();
            // A button built from its character has its states already: only
            // the states given replace them.
            if (upState != null) this.upState = upState;
            if (overState != null) this.overState = overState;
            if (downState != null) this.downState = downState;
            if (hitTestState != null) this.hitTestState = hitTestState;
            _updateButton();
        }

        public native function _updateButton(): void;
        public native function get upState(): DisplayObject;
        public native function set upState(value: DisplayObject): void;
        public native function get overState(): DisplayObject;
        public native function set overState(value: DisplayObject): void;
        public native function get downState(): DisplayObject;
        public native function set downState(value: DisplayObject): void;
        public native function get hitTestState(): DisplayObject;
        public native function set hitTestState(value: DisplayObject): void;
        public native function get useHandCursor(): Boolean;
        public native function set useHandCursor(value: Boolean): void;
        public native function get enabled(): Boolean;
        public native function set enabled(value: Boolean): void;
        public native function get trackAsMenu(): Boolean;
        public native function set trackAsMenu(value: Boolean): void;
        // One transform for the sounds of every button.
        public native function get soundTransform(): SoundTransform;
        public native function set soundTransform(value: SoundTransform): void;
    }
}
