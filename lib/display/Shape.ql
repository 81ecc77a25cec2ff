package vantel.display {
    // A display object that shows only what is drawn into it.
    [native(cls="ShapeClass", instance="ShapeObject", gc="exact", methods="auto")]
    public class Shape extends DisplayObject {
        public function Shape() {
            super();
        }

        public native function get graphics(): Graphics;
    }
}
