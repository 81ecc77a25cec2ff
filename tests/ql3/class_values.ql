// Classes as values: static calls through a Class variable, new of a
// class held in a variable.
class MathUtil {
    public static function sq(n: Number): Number { return n * n; }
}
var f: Function = MathUtil.sq;
print(f(4));
var cls: Class = MathUtil;
print(cls.sq(3));
var k: Class = Array;
var arr: * = new k();
arr.push(1);
print(arr.length);
function make(c: Class): Object { return new c(); }
print(make(Array) is Array, make(MathUtil) is MathUtil);
