package vantel.display {
    // The root container of one window's display list. Only the player
    // makes stages.
    [native(cls="StageClass", instance="StageObject", gc="exact", methods="auto")]
    public class Stage extends DisplayObjectContainer {
        public function Stage() {
            super();
        }
    }
}
