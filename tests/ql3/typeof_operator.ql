// typeof of every kind of value.
class Thing {}
print(typeof 1, typeof 1.5, typeof "s", typeof true, typeof undefined, typeof null);
print(typeof {}, typeof [], typeof function (): void {}, typeof new Thing(), typeof Thing, typeof Math);
var u: uint = 3;
var i: int = -1;
print(typeof u, typeof i, typeof NaN);
