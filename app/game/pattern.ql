// The background tile: a bitmap bound to the content's pattern symbol, so
// the game makes it as pattern(0, 0) and gets the symbol's size.
package {
    import vantel.display.BitmapData;

    public class pattern extends BitmapData {
        public function pattern(width: int = 28, height: int = 28) {
            super(width, height);
        }
    }
}
