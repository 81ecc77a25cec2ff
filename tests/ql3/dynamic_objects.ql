// Object literals, dynamic properties, in, delete, functions as values.
var o: Object = {};
o.name = "box";
o["size"] = 3;
o[1] = "one";
print(o.name, o.size, o["1"], o[1], o.missing);
print("name" in o, "nope" in o, 1 in o);
delete o.name;
print("name" in o, o.name);
var nested: Object = {inner: {value: 42}, list: [1, 2, 3]};
print(nested.inner.value, nested.list[2], nested.list.length);
o.fn = function (x: int): int { return x + 1; };
print(o.fn(1));
print(o.hasOwnProperty("size"), o.hasOwnProperty("fn2"));
