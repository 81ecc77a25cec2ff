// Property access on an object of a class.
class Cell { constructor() { this.a = 0; this.b = 1; this.c = 0; } }
const o = new Cell();
for (let i = 0; i < 5000000; i++) {
  o.a = (o.a + o.b) % 65536;
  o.b = (o.b + 3) % 1024;
  o.c = o.c + o.a * 0.5;
}
console.log(o.a, o.b, o.c);
