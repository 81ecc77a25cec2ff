package vantel.display {
    // A shape tween placed by the timeline; script cannot make one.
    [native(cls="MorphShapeClass", instance="MorphShapeObject", gc="exact", methods="auto")]
    public final class MorphShape extends DisplayObject {
        public function MorphShape() {
            super();
        }
    }
}
