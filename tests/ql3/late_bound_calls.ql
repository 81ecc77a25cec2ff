// The same call reaching methods of unrelated classes and of an object.
class Cat {
    public function speak(): String { return "meow"; }
}
class Cow {
    public function speak(): String { return "moo"; }
}
var animals: Array = [new Cat(), new Cow(), {speak: function (): String { return "dyn"; }}];
var out: Array = [];
for each (var a: * in animals) out.push(a.speak());
print(out.join(" "));
