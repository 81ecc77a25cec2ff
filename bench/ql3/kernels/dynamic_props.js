// Untyped property access: an object literal used as a dictionary.
const o = {};
o["a"] = 0; o["b"] = 1; o["c"] = 0;
for (let i = 0; i < 5000000; i++) {
  o.a = (o.a + o.b) % 65536;
  o.b = (o.b + 3) % 1024;
  o.c = o.c + o.a * 0.5;
}
console.log(o.a, o.b, o.c);
