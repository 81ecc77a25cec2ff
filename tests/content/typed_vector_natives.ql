// Natives whose parameters or results are applied types (Vector.<T>),
// called from typed code: the vectors pass both ways as the objects they
// are, null among them.
package {
    import vantel.display.*;
    import vantel.geom.Rectangle;
    import vantel.ui.Multitouch;

    public class Main extends Sprite {
        public function Main() {
            var bd: BitmapData = new BitmapData(3, 2, true, 0xff112233);
            var area: Rectangle = bd.rect;
            var pixels: Vector.<uint> = bd.getVector(area);
            trace("read", pixels.length, pixels[0].toString(16));
            pixels[1] = 0x80ff0000;
            bd.setVector(area, pixels);
            trace("written", bd.getPixel32(1, 0).toString(16), bd.getPixel32(2, 1).toString(16));
            try {
                bd.setVector(area, null);
            } catch (e: TypeError) {
                trace("null vector", e.errorID);
            }
            var names: Vector.<String> = Multitouch.supportedGestures;
            trace("gestures", names == null ? "null" : String(names.length));
            var g: Graphics = graphics;
            g.beginFill(0x0000ff);
            g.drawPath(Vector.<int>([1, 2, 2]), Vector.<Number>([0, 0, 10, 0, 10, 10]));
            g.endFill();
            g.drawPath(null, null);
            trace("path", width, height);
        }
    }
}
