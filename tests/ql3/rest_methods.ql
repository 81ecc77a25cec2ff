// Rest parameters of a constructor and of a method.
class Bag {
    public var items: Array;
    public function Bag(...initial) { items = initial; }
    public function add(...more): int {
        for (var i: int = 0; i < more.length; i++) items.push(more[i]);
        return items.length;
    }
}
var b: Bag = new Bag(1, 2);
print(b.add(3, 4, 5), b.items.join(","));
print(new Bag().add());
