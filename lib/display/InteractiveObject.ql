package vantel.display {
    // A display object the user interacts with. Only subclasses make
    // instances.
    [native(cls="InteractiveObjectClass", instance="InteractiveObject", gc="exact", methods="auto")]
    public class InteractiveObject extends DisplayObject {
        public function InteractiveObject() {
            super();
        }

        public native function get mouseEnabled(): Boolean;
        public native function set mouseEnabled(value: Boolean): void;
        public native function get doubleClickEnabled(): Boolean;
        public native function set doubleClickEnabled(value: Boolean): void;
        public native function get tabEnabled(): Boolean;
        public native function set tabEnabled(value: Boolean): void;
        public native function get tabIndex(): int;
        public native function set tabIndex(value: int): void;
    }
}
