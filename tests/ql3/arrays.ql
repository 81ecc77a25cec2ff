// Array growth, holes, and the common methods.
var a: Array = [3, 1, 2];
a.push(5);
print(a.length, a.join("-"));
a[6] = 9;
print(a.length, a[5], a.join(","));
print(a.indexOf(2), a.pop(), a.length);
var b: Array = new Array(3);
print(b.length, b[0]);
var c: Array = new Array(1, 2);
print(c.length, c);
var s: Array = [5, 3, 8, 1];
s.sort();
print(s);
print([1, 2, 3].reverse(), [1, 2, 3, 4].slice(1, 3), [1, 2].concat([3], 4));
var sp: Array = [1, 2, 3, 4, 5];
print(sp.splice(1, 2), sp);
