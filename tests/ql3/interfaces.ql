// Classes implementing interfaces, calls through interface types, is.
interface IShape {
    function area(): Number;
    function get label(): String;
}
interface IScalable extends IShape {
    function scale(k: Number): void;
}
class Rect implements IScalable {
    private var w: Number;
    private var h: Number;
    public function Rect(w: Number, h: Number) {
        this.w = w;
        this.h = h;
    }
    public function area(): Number { return w * h; }
    public function get label(): String { return "rect"; }
    public function scale(k: Number): void {
        w *= k;
        h *= k;
    }
}
class Circle implements IShape {
    private var r: Number;
    public function Circle(r: Number) { this.r = r; }
    public function area(): Number { return 3 * r * r; }
    public function get label(): String { return "circle"; }
}
function report(s: IShape): String { return s.label + " " + s.area(); }
var r: Rect = new Rect(2, 3);
print(report(r), report(new Circle(2)));
var sc: IScalable = r;
sc.scale(2);
print(report(sc));
print(r is IShape, r is IScalable, new Circle(1) is IScalable);
