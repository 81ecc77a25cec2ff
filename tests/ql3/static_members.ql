// Static variables, constants and methods, reached from instances' code.
class Counter {
    public static var count: int = 0;
    public static const LIMIT: int = 3;
    public static function next(): int { return ++count; }
    public var id: int;
    public function Counter() { id = next(); }
}
new Counter();
new Counter();
var c: Counter = new Counter();
print(Counter.count, c.id, Counter.LIMIT, Counter.next());
Counter.count = 100;
print(new Counter().id);
