// Writes of Array elements by int and uint indexes: elements of the run
// replaced, holes filled, the run grown past its end, a negative index
// (a named property), an index far past the end, a deleted element, and
// a null Array.
var a: Array = [1, 2, 3];
var holes: Array = [];
holes[0] = "x"; holes[3] = "y";
for (var i: int = 0; i < 6; i++) { a[i] = i * 10; holes[i] = holes[i] + "!"; }
var neg: int = -1;
a[neg] = "negative";
var u: uint = 7;
a[u] = "seven";
print(a.length, a.join(","), a[-1], holes.join(","), holes.length);
var tab: Array = [1, 2, 3];
delete tab[1];
for (i = 0; i < 3; i++) tab[i] = (tab[i] === undefined) ? "hole" : tab[i];
print(tab.join(","), 1 in tab);
try { var none: Array = null; none[0] = 1; } catch (e: Error) { print(e.errorID); }
