// Statements outside a package block: the file's script, run when it is
// initialised, with classes and functions private to the file.
import corpus.names.Shape;
import corpus.names.*;

var shapes: Array = [];
const LIMIT: int = 3;

function makeShape(i: int): Shape {
    return new Shape(i);
}

for (var i: int = 0; i < LIMIT; i++) shapes.push(makeShape(i));

class Helper {
    public static function describe(s: Shape): String { return "shape " + s.area; }
}

if (shapes.length == LIMIT) {
    trace(Helper.describe(shapes[0]));
}
