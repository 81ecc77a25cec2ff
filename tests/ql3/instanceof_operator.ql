// instanceof follows the prototype chain.
class A {}
class B extends A {}
var b: B = new B();
print(b instanceof B, b instanceof A, b instanceof Object, new A() instanceof B);
print([] instanceof Array, {} instanceof Object, null instanceof Object);
var G: Function = function (): void {};
var f: Function = function (): void {};
print(new G() instanceof G, f instanceof Function, new G() instanceof f);
