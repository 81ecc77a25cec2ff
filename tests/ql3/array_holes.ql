// An empty comma in an array literal makes a hole: the element is absent,
// not undefined, while the length counts it.
var holes: Array = [1, , 3];
print(holes.length, 1 in holes, holes[1], 0 in holes, 2 in holes);

function keys(a: Array): String {
    var out: Array = [];
    for (var k: String in a) out.push(k);
    return out.join(",");
}
function show(a: Array): String {
    var present: Array = [];
    for (var i: int = 0; i < a.length; i++) present.push(i in a ? "y" : "n");
    return a.length + " [" + keys(a) + "] " + present.join("");
}

var start: Array = [, 2, 3];
var middle: Array = [1, , , 4];
var end: Array = [1, 2, , ];
var only: Array = [, ];
var two: Array = [, , ];
var undefinedKept: Array = [undefined, , null];
print(show(start));
print(show(middle));
print(show(end));
print(show(only));
print(show(two));
print(show(undefinedKept));

// join writes a hole as the empty text, as it does undefined.
print("[" + middle.join("-") + "]", "[" + end.join("-") + "]", "[" + undefinedKept.join("-") + "]");

// concat keeps the holes of both arrays where they fall.
var joined: Array = start.concat(middle);
print(show(joined));
var both: Array = end.concat([, 9]);
print(show(both));

// Filling a hole makes the element present; the length stays.
middle[1] = "two";
print(show(middle), middle.join("-"));

// Holes inside nested literals and with expressions around them.
var n: int = 5;
var nested: Array = [[, n], , [n * 2, , ]];
print(nested.length, show(nested[0]), 1 in nested, show(nested[2]));

// A trailing comma alone adds nothing.
var trailing: Array = [1, 2, ];
print(show(trailing));
