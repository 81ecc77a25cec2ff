// Values held only by a script's untyped variables live through the
// collector's reaps, whichever way they were stored: by a function, by a
// closure, by name through the global object, by script-level code. Each is
// made where no frame keeps it, then thousands of other objects are made
// and dropped before it is read back; a variable given a new value lets
// the old one go without harm to the new.
var held: *;
var text: *;
var space: *;
var byName: *;
var fromClosure: *;
var self: Object = this;
var setter: Function = function (v: *): void { fromClosure = v; };

function fill(i: int): void {
    held = {v: i, inner: {w: i * 2}};
    text = "text " + i + "!";
    space = new Namespace("urn:space:" + i);
    self.byName = ["by", "name", i];
    setter({c: "closure " + i});
}
function churn(): int {
    var t: int = 0;
    for (var k: int = 0; k < 3000; k++) {
        var o: Object = {k: k, s: "s" + k};
        t += o.k & 1;
    }
    return t;
}
function show(): String {
    return held.v + " " + held.inner.w + " " + text + " " + space.uri + " " + byName.join("-") + " " +
        fromClosure.c;
}

var out: Array = [];
for (var round: int = 0; round < 3; round++) {
    fill(round);
    churn();
    out.push(show());
}
for each (var line: String in out) print(line);

// Script-level stores in a loop, the stored values made on the spot.
var last: * = null;
var sum: int = 0;
for (var i: int = 0; i < 5000; i++) {
    last = {n: i, s: "n" + i};
    sum = (sum + last.n) % 100000;
}
churn();
print(last.n, last.s, sum);
