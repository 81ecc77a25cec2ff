// Overrides reached through the base class's method, super calls, is.
class Animal {
    protected var name: String;
    public function Animal(name: String) { this.name = name; }
    public function speak(): String { return name + " makes a sound"; }
    public function describe(): String { return "[" + speak() + "]"; }
}
class Dog extends Animal {
    public function Dog(name: String) { super(name); }
    override public function speak(): String { return name + " barks"; }
}
class Puppy extends Dog {
    public function Puppy() { super("puppy"); }
    override public function speak(): String { return super.speak() + " softly"; }
}
var list: Array = [new Animal("cat"), new Dog("rex"), new Puppy()];
for (var i: int = 0; i < list.length; i++) print(list[i].describe());
print(new Puppy() is Dog, new Dog("a") is Puppy, new Puppy() is Animal);
var a: Animal = new Puppy();
print(a.speak());
