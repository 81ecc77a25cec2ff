// A cube map container of code 0 (each face a JPEG XR image of one colour,
// made by qtf_fixtures.py) loaded as an image: a 32 x 36 picture holding
// the faces' cross, face 3 on top, faces 0, 5, 1 and 4 across the middle,
// face 2 below; the rest reads opaque black (code 0 has no alpha).
package {
    import vantel.utils.ByteArray;

    public class CubeBytes extends ByteArray {}
}

package {
    import vantel.display.Bitmap;
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        public function Main() {
            var loader:Loader = new Loader();
            loader.contentLoaderInfo.addEventListener(Event.INIT, function(e:Event):void {
                var shown:Bitmap = loader.content as Bitmap;
                trace("size " + shown.bitmapData.width + " x " + shown.bitmapData.height);
                var points:Array = [[12, 4], [4, 12], [12, 12], [20, 12], [28, 12], [12, 20], [4, 4], [28, 20]];
                for each (var p:Array in points)
                    trace("(" + p[0] + ", " + p[1] + ") " + shown.bitmapData.getPixel32(p[0], p[1]).toString(16));
            });
            loader.loadBytes(new CubeBytes());
        }
    }
}
