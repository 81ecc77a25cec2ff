// In content of version 9 a bitmap may be 2,880 pixels a side at most,
// whatever its area.
package {
    import vantel.display.BitmapData;
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            for each (var size: Array in [[2881, 1], [1, 2881], [2880, 2880], [2880, 1]]) {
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
