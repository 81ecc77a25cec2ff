// Played content that draws what a test describes: the bytes linked to
// Program are a run of big-endian doubles, an operation code followed by
// its operands, which become Graphics calls, each run of them in a Shape of
// its own so that what comes later is drawn on top.
package {
    import vantel.utils.ByteArray;

    public class Program extends ByteArray {}
}

package {
    import vantel.display.*;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private static const CAPS: Array = ["none", "round", "square"];
        private static const JOINTS: Array = ["round", "bevel", "miter"];

        public function Main() {
            var p: ByteArray = new Program();
            var g: Graphics = graphics;
            var shapes: int = 0, calls: int = 0;
            while (p.bytesAvailable >= 8) {
                var op: int = int(p.readDouble());
                calls++;
                if (op == 0) {
                    var s: Shape = new Shape();
                    addChild(s);
                    g = s.graphics;
                    shapes++;
                } else if (op == 1) {
                    var w: Number = p.readDouble(), rgb: uint = uint(p.readDouble()), alpha: Number = p.readDouble();
                    var caps: int = int(p.readDouble()), joints: int = int(p.readDouble());
                    var miter: Number = p.readDouble();
                    g.lineStyle(w, rgb, alpha, false, "normal", CAPS[caps], JOINTS[joints], miter);
                } else if (op == 2) {
                    g.lineStyle();
                } else if (op == 3) {
                    var mx: Number = p.readDouble();
                    g.moveTo(mx, p.readDouble());
                } else if (op == 4) {
                    var lx: Number = p.readDouble();
                    g.lineTo(lx, p.readDouble());
                } else if (op == 5) {
                    var cx: Number = p.readDouble(), cy: Number = p.readDouble(), ax: Number = p.readDouble();
                    g.curveTo(cx, cy, ax, p.readDouble());
                } else if (op == 6) {
                    var fill: uint = uint(p.readDouble());
                    g.beginFill(fill, p.readDouble());
                } else if (op == 7) {
                    g.endFill();
                } else {
                    trace("unknown operation " + op);
                    return;
                }
            }
            trace("drew " + calls + " calls in " + shapes + " shapes");
        }
    }
}
