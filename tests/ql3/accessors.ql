// Getters and setters, compound assignment through them.
class Temperature {
    private var _celsius: Number = 0;
    public function get celsius(): Number { return _celsius; }
    public function set celsius(v: Number): void { _celsius = v; }
    public function get fahrenheit(): Number { return _celsius * 9 / 5 + 32; }
    public function set fahrenheit(v: Number): void { _celsius = (v - 32) * 5 / 9; }
}
var t: Temperature = new Temperature();
t.celsius = 100;
print(t.celsius, t.fahrenheit);
t.fahrenheit = 32;
print(t.celsius, t.fahrenheit);
t.celsius += 10;
print(t.celsius);
var u: * = t;
u.fahrenheit = 212;
print(u.celsius);
