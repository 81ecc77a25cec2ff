// The vector switches for content of version 1: concat puts each item at
// the receiver's length, in front of the items before it, and the QL3 map
// returns nothing; the prototype map always returns the new vector.
function row(label: String, a: *, b: *, c: *): void {
    var double: Function = function (x: *, i: int, o: *): * { return x * 2; };
    print(label, a.concat(b, c).join(), a.QL3::concat(b, c).join(), a.QL3::map(double), a.map(double).join());
}
row("*", new <*>[1, 2], new <*>[3], new <*>[4, 5]);
row("int", new <int>[1, 2], new <int>[3], new <int>[4, 5]);
row("uint", new <uint>[1, 2], new <uint>[3], new <uint>[4, 5]);
row("Number", new <Number>[1, 2], new <Number>[3], new <Number>[4, 5]);
