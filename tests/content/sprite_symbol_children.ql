// A Sprite subclass bound to a sprite symbol (sprite_symbol_children.json):
// an instance the timeline places finds the symbol's named children in its
// declared properties, and so does one made by script, which shows the
// symbol too.
package {
    import vantel.display.MovieClip;

    public class Main extends MovieClip {
        // The placed instance, named on the root timeline.
        public var tile: Tile;

        public function Main() {
            trace("placed is Tile " + (tile is Tile) + ", inner " + tile.inner + ", other x " + tile.other.x +
                  ", children " + tile.numChildren);
            trace("inner is child 0 " + (tile.getChildAt(0) == tile.inner) + ", named " + tile.inner.name);
            var made: Tile = new Tile();
            trace("made by script: inner " + made.inner + ", other x " + made.other.x + ", children " +
                  made.numChildren + ", parent " + made.parent + ", width " + made.width);
            addChild(made);
            trace("added: inner is child 0 " + (made.getChildAt(0) == made.inner) + ", on stage " +
                  (made.inner.stage == stage));
        }
    }
}

package {
    import vantel.display.Shape;
    import vantel.display.Sprite;

    public class Tile extends Sprite {
        public var inner: Shape;
        public var other: Shape;
    }
}
