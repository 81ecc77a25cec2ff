// Runs of property sites whose receiver is a script variable read again at
// every site, and the variable changed in the middle of the run: by a getter
// of another object of one of the run's names, a setter, a valueOf run by the arithmetic, a function
// called between the sites, a closure, a with block and a layout change of
// the first receiver. Every later site reads the receiver the variable
// holds when the site reads it.
var o: * = null;
var p: * = null;
var first: Object = {x: 1, y: 2, z: 3};
var second: Object = {x: 100, y: 200, z: 300};
function line(label: String): void {
    print(label, first.x, first.y, first.z, "|", second.x, second.y, second.z);
}
function reset(): void {
    first.x = 1; first.y = 2; first.z = 3;
    second.x = 100; second.y = 200; second.z = 300;
}
// 1: a getter of another object read inside the run stores the variable.
class Turner {
    public function get y(): int { o = second; return 5; }
    public function set y(v: int): void { o = second; }
}
p = new Turner();
for (var i: int = 0; i < 3; i++) {
    o = first;
    o.x = o.x + p.y;
    o.y = o.y + o.x;
    o.z = o.z + o.y;
}
line("getter");
reset();
// 2: a setter of another object written inside the run.
p = new Turner();
for (i = 0; i < 3; i++) {
    o = first;
    o.x = o.x + 1;
    p.y = o.x;
    o.y = o.y + o.x;
    o.z = o.z + o.y;
}
line("setter");
reset();
// 3: a valueOf run by the arithmetic between two sites.
var flip: Object = {valueOf: function (): Number { o = second; return 7; }};
for (i = 0; i < 3; i++) {
    o = first;
    o.x = o.x + o.y;
    o.y = o.y + flip;
    o.z = o.z + o.y;
}
line("valueOf");
reset();
// 4: a function called between the sites.
function toSecond(): int { o = second; return 1; }
for (i = 0; i < 3; i++) {
    o = first;
    o.x = o.x + o.y;
    o.y = o.y + toSecond();
    o.z = o.z + o.x;
}
line("call");
reset();
// 5: a closure that captured nothing but the script's variable, called as a
// value between the sites.
var swap: Function = function (): int { o = o == first ? second : first; return 2; };
for (i = 0; i < 3; i++) {
    o = first;
    o.x = o.x + o.y;
    o.y = o.y + swap();
    o.z = o.z + o.x;
}
line("closure");
reset();
// 6: a with block whose object answers the name first.
var shadow: Object = {o: second};
for (i = 0; i < 2; i++) {
    o = first;
    o.x = o.x + o.y;
    with (shadow) {
        o.y = o.y + o.x;
    }
    o.z = o.z + o.x;
}
line("with");
reset();
// 7: the first receiver's layout changes (a property added and one deleted
// by a getter), the variable stays.
class Grower {
    public function get z(): int { first.w = 9; delete first.y; return 1; }
}
p = new Grower();
o = first;
o.x = o.x + p.z;
o.z = o.z + (o.y == undefined ? 50 : o.y);
o.y = o.x + o.z;
print("layout", first.x, first.y, first.z, first.w);
// 8: two variables holding one object, one of them stored by a getter.
reset();
class Aliaser {
    public function get x(): int { p = second; return 3; }
}
var a: * = new Aliaser();
for (i = 0; i < 2; i++) {
    o = first;
    p = first;
    o.x = p.x + a.x;
    o.y = p.y + o.x;
    p.z = p.z + o.y;
}
line("aliases");
