// A FrameLabel made by script keeps a null name as null; with a name it
// answers its name and frame as given.
package {
    import vantel.display.*;

    public class Main extends Sprite {
        public function Main() {
            var none: FrameLabel = new FrameLabel(null, 3);
            trace("null name:", none.name, none.name === null, none.frame);
            var b: FrameLabel = new FrameLabel("b", 2);
            trace("named:", b.name, b.frame);
        }
    }
}
