// Traces every named clip the content's root timeline makes, as the
// design lists them: its path of names, its position in its parent in
// pixels and its frame count (1 for a display object that is no clip);
// then whether its field main_mc holds the clip of that name.
package {
    import vantel.display.DisplayObject;
    import vantel.display.DisplayObjectContainer;
    import vantel.display.MovieClip;

    public class Main extends MovieClip {
        // As in the game: the timeline's main_mc is bound to this field.
        public var main_mc: MovieClip;

        public function Main() {
            walk(this, "");
            trace("field main_mc " + (main_mc != null && main_mc == getChildByName("main_mc")));
        }

        private function walk(parent: DisplayObjectContainer, path: String): void {
            for (var i: int = 0; i < parent.numChildren; i++) {
                var child: DisplayObject = parent.getChildAt(i);
                if (child.name.substr(-3) != "_mc")
                    continue;
                var name: String = path == "" ? child.name : path + "." + child.name;
                var clip: MovieClip = child as MovieClip;
                trace(name + " x=" + child.x + " y=" + child.y + " frames=" + (clip ? clip.totalFrames : 1));
                if (child is DisplayObjectContainer)
                    walk(DisplayObjectContainer(child), name);
            }
        }
    }
}
