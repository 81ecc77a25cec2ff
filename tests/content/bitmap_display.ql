// A Bitmap on the display list: its size is its bitmap data's under its
// scale, it is a child like any other, and a new bitmap data gives it a new
// size and the default snapping and smoothing again.
package {
    import vantel.display.*;
    import vantel.geom.Rectangle;

    public class Main extends Sprite {
        public function Main() {
            var empty: Bitmap = new Bitmap();
            trace("empty " + empty.bitmapData + " " + empty.pixelSnapping + " " + empty.smoothing + " " +
                  empty.width + " x " + empty.height);

            var data: BitmapData = new BitmapData(30, 20, false, 0x336699);
            var shown: Bitmap = new Bitmap(data, PixelSnapping.NEVER, true);
            trace("shown " + shown.width + " x " + shown.height + " " + shown.pixelSnapping + " " + shown.smoothing);
            addChild(shown);
            trace("child " + numChildren + " " + (shown.parent == this) + " " + (getChildAt(0) == shown) +
                  " " + (shown.stage == stage));
            shown.x = 5;
            shown.y = 7;
            shown.scaleX = 2;
            var b: Rectangle = shown.getBounds(this);
            trace("scaled " + shown.width + " x " + shown.height + " bounds " + b.x + " " + b.y + " " + b.width +
                  " " + b.height);
            shown.width = 15;
            trace("width set " + shown.scaleX + " " + shown.width);
            trace("sprite " + width + " x " + height);

            shown.scaleX = 1;
            shown.bitmapData = new BitmapData(4, 9);
            trace("replaced " + shown.width + " x " + shown.height + " " + shown.pixelSnapping + " " +
                  shown.smoothing);
            shown.bitmapData = null;
            trace("none " + shown.width + " x " + shown.height + " " + shown.bitmapData);
            var gone: BitmapData = new BitmapData(3, 3);
            gone.dispose();
            shown.bitmapData = gone;
            trace("disposed " + shown.width + " x " + shown.height + " " + (shown.bitmapData == gone));

            for each (var value: String in ["AUTO", null]) {
                try {
                    shown.pixelSnapping = value;
                } catch (e: Error) {
                    trace("snapping " + value + " " + e.errorID);
                }
            }
            removeChild(shown);
            var inner: Sprite = new Sprite();
            inner.addChild(new Bitmap(data));
            inner.addChild(new Bitmap(data)).x = 40;
            addChild(inner);
            trace("two " + inner.numChildren + " " + inner.width + " x " + inner.height);
        }
    }
}
