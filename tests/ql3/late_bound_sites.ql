// Late-bound reads, writes and calls at one site over receivers of
// different types (the site's remembered binding changes with them), and
// locals that stay live across loops.
class Fixed {
    public var x: int = 1;
    public function f(): String {
        return "Fixed.f";
    }
}
class WithAccessor {
    private var v: int = 10;
    public function get x(): int {
        return v;
    }
    public function set x(n: int): void {
        v = n * 2;
    }
    public function f(): String {
        return "accessor.f";
    }
}
dynamic class Open {
}

function readAll(items: Array): String {
    var out: String = "";
    for (var i: int = 0; i < items.length; i++) {
        var o: * = items[i];
        out += o.x + " ";
    }
    return out;
}
function writeAll(items: Array, v: int): void {
    for (var i: int = 0; i < items.length; i++) {
        var o: * = items[i];
        o.x = v + i;
    }
}
function callAll(items: Array): String {
    var out: String = "";
    for (var i: int = 0; i < items.length; i++) {
        var o: * = items[i];
        out += o.f() + " ";
    }
    return out;
}

var open: Open = new Open();
open.x = "open";
open.f = function (): String {
    return "open.f";
};
var plain: Object = {x: 4, f: function (): String {
    return "plain.f";
}};
var items: Array = [new Fixed(), new WithAccessor(), open, plain, new Fixed()];
print(readAll(items));
writeAll(items, 100);
print(readAll(items));
print(callAll(items));
var mixed: Array = [new Fixed(), "text", new Fixed()];
try {
    print(readAll(mixed));
} catch (e: ReferenceError) {
    print("ReferenceError", e.errorID);
}

function lastMultiple(n: int): * {
    var last: * = "none";
    var t: Number;
    for (var i: int = 0; i < n; i++) {
        t = i * 1.5;
        if (i % 3 == 0) last = t;
    }
    return last;
}
print(lastMultiple(0), lastMultiple(7), lastMultiple(8));

// An Array's prototype functions called at one site: the record follows a
// replaced function, an own property of the name and its removal.
Array.prototype.tag = function (n: int): String { return "proto" + n + ":" + this.length; };
function tagAll(items: Array): String {
    var out: String = "";
    for (var i: int = 0; i < items.length; i++) out += items[i].tag(i) + " ";
    return out;
}
var flat: Array = [1, 2];
var own: Array = [3];
own.tag = function (n: int): String { return "own" + n; };
print(tagAll([flat, flat, own, flat]));
Array.prototype.tag = function (n: int): String { return "again" + n; };
print(tagAll([flat, own, flat]));
delete own.tag;
print(tagAll([own, flat, {tag: function (n: int): String { return "object" + n; }}]));
delete Array.prototype.tag;
var pushed: Array = [[], [0], flat];
for (var p: int = 0; p < pushed.length; p++) pushed[p].push(p, "v");
print(pushed.join("|"), flat.length);
