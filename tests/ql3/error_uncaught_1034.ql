// A failed coercion, uncaught.
class Cat {}
class Dog {}
var pet: * = new Dog();
function feed(c: Cat): void { print("fed"); }
feed(new Cat());
feed(pet);
print("never");
