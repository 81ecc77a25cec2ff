// Vector elements read (and written) at the remainder of two ints (v[i % n]):
// positive operands, a negative dividend (a negative index, or -0 naming
// element 0), a negative divisor, a zero divisor (NaN), a remainder past
// the end; each result beside the same index made a Number first, which
// must agree.
class Box {
    public var tag: int;
    public function Box(tag: int) { this.tag = tag; }
}

function outcome(f: Function): String {
    try {
        return String(f());
    } catch (e: Error) {
        return "error " + e.errorID;
    }
    return "";
}

var ints: Vector.<int> = Vector.<int>([10, 11, 12, 13]);
var nums: Vector.<Number> = Vector.<Number>([0.5, 1.5, 2.5, 3.5]);
var boxes: Vector.<Box> = new Vector.<Box>();
for (var k: int = 0; k < 4; k++) boxes.push(new Box(100 + k));

function readInt(a: int, b: int): int { return ints[a % b]; }
function readNum(a: int, b: int): Number { return nums[a % b]; }
function readBox(a: int, b: int): int { return boxes[a % b].tag; }
function writeInt(a: int, b: int): int { ints[a % b] = a; return ints[0] + ints[1] + ints[2] + ints[3]; }
function readIntByNumber(a: int, b: int): int { var d: Number = a % b; return ints[d]; }
function readNumByNumber(a: int, b: int): Number { var d: Number = a % b; return nums[d]; }
function readBoxByNumber(a: int, b: int): int { var d: Number = a % b; return boxes[d].tag; }
function writeIntByNumber(a: int, b: int): int { var d: Number = a % b; ints[d] = a; return ints[0] + ints[1] + ints[2] + ints[3]; }

// Each pair of operands: 7 % 4, 6 % 3 (0), -3 % 3 (-0), -5 % 4 (-1), 9 % -4 (1), 5 % 0 (NaN), 3 % 7 (3), 6 % 7 (6: past the end)
var pairs: Array = [[7, 4], [6, 3], [-3, 3], [-5, 4], [9, -4], [5, 0], [3, 7], [6, 7], [2147483647, 5], [-2147483648, -1]];
for each (var p: Array in pairs) {
    var a: int = p[0], b: int = p[1];
    var line: String = a + " % " + b + ":";
    line += " " + outcome(function (): * { return readInt(a, b); }) + "/" + outcome(function (): * { return readIntByNumber(a, b); });
    line += " " + outcome(function (): * { return readNum(a, b); }) + "/" + outcome(function (): * { return readNumByNumber(a, b); });
    line += " " + outcome(function (): * { return readBox(a, b); }) + "/" + outcome(function (): * { return readBoxByNumber(a, b); });
    print(line);
}
for each (var q: Array in pairs) {
    var c: int = q[0], m: int = q[1];
    var w: String = outcome(function (): * { return writeInt(c, m); });
    var wn: String = outcome(function (): * { return writeIntByNumber(c, m); });
    print("write " + c + " % " + m + ": " + w + "/" + wn + " " + ints.join(","));
}
// In a loop, as a round robin does.
var sum: int = 0;
for (var i: int = 0; i < 1000; i++) sum += boxes[i % 4].tag + ints[i % 3];
print(sum);
