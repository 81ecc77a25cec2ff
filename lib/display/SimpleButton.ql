package vantel.display {
    // A button of three shown states and a hit area; the player switches
    // the shown state on pointer input.
    [native(cls="SimpleButtonClass", instance="SimpleButtonObject", gc="exact", methods="auto")]
    public class SimpleButton extends InteractiveObject {
        public function SimpleButton(upState: DisplayObject = null, overState: DisplayObject = null, downState: DisplayObject = null, hitTestState: DisplayObject = null) {
            super();
            this.upState = upState;
            this.overState = overState;
            this.downState = downState;
            this.hitTestState = hitTestState;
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
    }
}
