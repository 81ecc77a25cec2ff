// Methods added to a class's prototype, this in a function called as a method.
dynamic class Proto {}
Proto.prototype.greet = function (): String { return "proto " + this.name; };
var p: Proto = new Proto();
p.name = "p1";
print(p.greet());
var q: Proto = new Proto();
q.name = "p2";
print(q.greet(), p.hasOwnProperty("greet"));
