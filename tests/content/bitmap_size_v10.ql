// From version 10 a side must stay below 8,192 pixels and the area below
// 16,777,216 pixels; the limit of version 9 is gone.
package {
    import vantel.display.BitmapData;
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            for each (var size: Array in [[8192, 1], [1, 8192], [8191, 1], [2881, 1], [4096, 4096],
                                          [4096, 4095]]) {
                try {
                    var b: BitmapData = new BitmapData(size[0], size[1]);
                    trace(size[0] + " x " + size[1] + " made " + b.width + " x " + b.height);
                    b.dispose();
                } catch (e: Error) {
                    trace(size[0] + " x " + size[1] + " " + e.errorID);
                }
            }
        }
    }
}
