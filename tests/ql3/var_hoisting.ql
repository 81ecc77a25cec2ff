// var is function-wide and has its type's default before its declaration.
function hoist(): String {
    var before: * = v;
    var v: int = 5;
    return before + " " + v;
}
print(hoist());
function blockScope(): int {
    if (true) {
        var inner: int = 3;
    }
    return inner;
}
print(blockScope());
var g: int = 1;
function shadow(): int {
    var g: int = 2;
    return g;
}
print(shadow(), g);
function modifies(): void { g = 10; }
modifies();
print(g);
