// Untyped property access: an object literal's dynamic properties.
var o: * = {a: 0, b: 1, c: 0};
for (var i: int = 0; i < 5000000; i++) {
    o.a = (o.a + o.b) % 65536;
    o.b = (o.b + 3) % 1024;
    o.c = o.c + o.a * 0.5;
}
print(o.a, o.b, o.c);
