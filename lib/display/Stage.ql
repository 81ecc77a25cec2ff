package vantel.display {
    // The root container of one window's display list. Only the player
    // makes stages.
    [native(cls="StageClass", instance="StageObject", gc="exact", methods="auto")]
    public class Stage extends DisplayObjectContainer {
        public function Stage() {
            super();
        }

        // The object that has the keyboard focus, or null.
        public native function get focus(): InteractiveObject;
        public native function set focus(value: InteractiveObject): void;
    }
}
