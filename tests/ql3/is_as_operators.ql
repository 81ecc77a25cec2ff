// is and as on classes, primitives and null; casts.
class Base {}
class Derived extends Base {}
var d: Derived = new Derived();
var b: Base = new Base();
print(d is Base, d is Derived, b is Derived, b is Object, null is Object, d is Class);
print(5 is int, 5 is uint, -5 is uint, 5.5 is int, 5 is Number, 5.5 is Number, "5" is Number, "5" is String);
print((d as Base) == d, b as Derived, 5 as String, "x" as String, 3.5 as int);
print(Derived is Class, Base(d) == d);
