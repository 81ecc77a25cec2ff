// The redraw regions shown in red over a stage of its background colour:
// the first frame outlines the whole stage inside its edges.
package {
    import vantel.display.Sprite;
    import vantel.profiler.showRedrawRegions;

    public class Main extends Sprite {
        public function Main() {
            showRedrawRegions(true, 0xFF0000);
        }
    }
}
