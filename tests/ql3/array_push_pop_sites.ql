// a.push(x) and a.pop() at one site each, called on every kind of receiver
// in turn: each site first meets a plain Array (so that it takes its short
// path) and then a receiver where push or pop means something else.
function pushAt(a: *, x: *): * {
    return a.push(x);
}
function popAt(a: *): * {
    return a.pop();
}
function typedPush(a: Array, x: *): void {
    a.push(x);
}
function typedPop(a: Array): * {
    return a.pop();
}
function traceOf(e: Error): String {
    return e.getStackTrace().split("\n").slice(0, 3).join(" | ");
}

dynamic class Stack extends Array {
    public var pushes: int = 0;
    public function push(x: *): uint {
        pushes++;
        return QL3::push(x, x);
    }
}

// A subclass whose QL3 push and pop, which the prototype's functions call,
// are its own.
dynamic class Counted extends Array {
    public var calls: int = 0;
    override QL3 function push(...args): uint {
        calls++;
        return super.QL3::push(args[0]);
    }
    override QL3 function pop(): * {
        calls += 10;
        return super.QL3::pop();
    }
}

var plain: Array = [];
for (var i: int = 0; i < 5; i++) print("push", i, pushAt(plain, i * 10), plain.length);
typedPush(plain, "s");
print("typed push", plain.join(","), plain.length);
print("pop", popAt(plain), typedPop(plain), popAt(plain), plain.length, plain.join(","));
var empty: Array = [];
print("pop empty", popAt(empty), typedPop(empty), empty.length);
print("push undefined", pushAt(empty, undefined), empty.length, empty[0]);
// The new length is a Number past the int range too.
var long: Array = [];
long.length = 4294967294;
print("push at the last index", pushAt(long, "z"), long[4294967294], long.length);

// Holes: the elements are no longer one run.
var holes: Array = [1, 2];
holes[10] = 3;
print("holes push", pushAt(holes, 4), holes.length, holes[11], holes[5]);
print("holes pop", popAt(holes), popAt(holes), holes.length);
delete holes[8];
print("hole at the end pop", popAt(holes), holes.length);
var hole: Array = [1, 2, 3];
delete hole[2];
print("deleted last pop", popAt(hole), hole.length, popAt(hole), hole.length);

// A subclass's own push; its pop is the prototype's.
var s: Stack = new Stack();
print("subclass push", pushAt(s, 7), s.length, s.pushes, s.join(","));
typedPush(s, 8);
print("subclass typed push", s.length, s.pushes, popAt(s), typedPop(s), s.length);

// Each site meets the subclass more than once: the first call records it.
var counted: Counted = new Counted();
for (i = 0; i < 3; i++) {
    print("subclass QL3 push", pushAt(counted, "a" + i), typedPush(counted, "b" + i), counted.length, counted.calls);
    print("subclass QL3 pop", popAt(counted), typedPop(counted), counted.length, counted.calls);
}

// The prototype's push and pop replaced, then put back.
var savedPush: * = Array.prototype.push;
var savedPop: * = Array.prototype.pop;
Array.prototype.push = function (x: *): * { return "replaced push " + x + " on " + this.length; };
Array.prototype.pop = function (): * { return "replaced pop on " + this.length; };
print("replaced", pushAt(plain, 1), popAt(plain), typedPop(plain), plain.length);
Array.prototype.push = savedPush;
Array.prototype.pop = savedPop;
print("restored", pushAt(plain, 1), popAt(plain), plain.length);

// An instance's own push.
var own: Array = [1];
own.push = function (x: *): * { return "own " + x; };
print("own", pushAt(own, 2), own.length, popAt(own), own.length);
print("plain again", pushAt(plain, 3), popAt(plain), plain.length);

// Other receivers of the same sites: a vector, a fixed-length vector, an
// object with a length, null.
var v: Vector.<int> = new <int>[1, 2];
print("vector", pushAt(v, 3), popAt(v), v.length);
v.fixed = true;
try {
    pushAt(v, 4);
} catch (e: RangeError) {
    print("fixed vector push", e.errorID, v.length, traceOf(e));
}
try {
    popAt(v);
} catch (e: RangeError) {
    print("fixed vector pop", e.errorID, v.length, traceOf(e));
}
var like: Object = {length: 2};
like.push = savedPush;
like.pop = savedPop;
print("object with a length", pushAt(like, "q"), like.length, like[2], popAt(like), like.length);
try {
    pushAt(null, 1);
} catch (e: TypeError) {
    print("null push", e.errorID, traceOf(e));
}
try {
    typedPop(null);
} catch (e: TypeError) {
    print("null pop", e.errorID, traceOf(e));
}

// An error thrown inside the prototype's push (its length cannot be set):
// the trace has the function's frame.
class Sealed {
    public function get length(): uint { return 1; }
    public var push: * = savedPush;
}
try {
    pushAt(new Sealed(), 1);
} catch (e: ReferenceError) {
    print("sealed push", e.errorID, traceOf(e));
}
print("plain at the end", pushAt(plain, "end"), plain.join(","), typedPop(plain), plain.length);
