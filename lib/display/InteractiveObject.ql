package vantel.display {
    // A display object the user interacts with. Only subclasses make
    // instances.
    [native(cls="InteractiveObjectClass", instance="InteractiveObject", gc="exact", methods="auto")]
    public class InteractiveObject extends DisplayObject {
        public function InteractiveObject() {
            super();
        }
    }
}
