// Script variables holding function values that the compiled code has seen
// stored (a function expression, a factory's closure, a method read from an
// object) and calls them directly while they still hold such a closure: the
// variable given another closure of the same function, another function, a
// method closure of a subclass that overrides the method, a class, null and
// a plain object; typed parameters coerced in order; the receiver; throws
// through a direct call and their traces; a function taking rest values.
class Counter {
    public var count: int = 0;
    public function bump(n: int): int {
        count += n;
        return count;
    }
}
class Doubler extends Counter {
    override public function bump(n: int): int {
        count += 2 * n;
        return -count;
    }
}
class Noisy {
    public var name: String;
    public function Noisy(name: String) {
        this.name = name;
    }
    public function valueOf(): Number {
        order.push(name);
        return name.length;
    }
}
function makeAdder(k: int): Function {
    return function (n: int): int { return n + k; };
}
var order: Array = [];
var add: Function = makeAdder(3);
var mix: Function = function (a: int, b: Number): Number { return a * 10 + b; };
var who: Function = function (): String { return String(this); };
var thrower: Function = function (n: int): int {
    if (n > 2) throw new RangeError("too big " + n);
    return n;
};
var tracer: Function = function (n: int): String {
    return new Error("at " + n).getStackTrace().split("\n").slice(0, 3).join(" | ");
};
var counter: Counter = new Counter();
var bump: Function = counter.bump;
var rest: Function = function (first: int, ...more): String { return first + "/" + more.length; };
var loose = function (a: int, b: int): int { return a - b; };

function callAdd(): * {
    return add(4);
}
function callBump(): * {
    return bump(5);
}

// Stores from functions compiled after the sites below: those keep what
// they saw stored before and meet each replacement at run time.
var setAdd: Function = function (f: *): void { add = f; };
var setBump: Function = function (f: *): void { bump = f; };
var seen: Array = [];
var replacements: Array = [makeAdder(100), function (n: int): int { return -n; }, counter.bump, null,
                           makeAdder(3)];
for (var i: int = 0; i <= replacements.length; i++) {
    try {
        seen.push(add(i));
    } catch (e: Error) {
        seen.push("error " + e.errorID);
    }
    if (i < replacements.length) setAdd(replacements[i]);
}
print("one site, the variable replaced: " + seen.join(" ") + " " + counter.count);
seen = [];
var doubler: Doubler = new Doubler();
var bumps: Array = [doubler.bump, new Counter().bump, makeAdder(1000), counter.bump];
for (i = 0; i <= bumps.length; i++) {
    seen.push(bump(i));
    if (i < bumps.length) setBump(bumps[i]);
}
print("one method site, the variable replaced: " + seen.join(" ") + " " + counter.count + " " + doubler.count);
seen = [];
for (i = 0; i < 3; i++) seen.push(add(i));
print("closure: " + seen.join(" "));
add = makeAdder(100);
print("another closure of the same function: " + add(1) + " " + callAdd());
add = function (n: int): int { return -n; };
print("another function: " + add(7) + " " + callAdd());
add = counter.bump;
print("a method closure: " + add(2) + " " + counter.count);
add = null;
try {
    add(1);
} catch (e: TypeError) {
    print("null: " + e.errorID);
}
add = makeAdder(3);
print("back: " + add(1));

print("typed parameters: " + mix(2, 0.5) + " " + mix("3", "1.25") + " " + mix(4.9, true));
order = [];
print("coerced in order: " + mix(new Noisy("abc"), new Noisy("de")) + " " + order.join(","));
print("receiver: " + who());

print("method closure: " + bump(1) + " " + bump(2) + " " + callBump() + " " + counter.count);
bump = doubler.bump;
print("an override: " + bump(3) + " " + callBump() + " " + doubler.count + " " + counter.count);
bump = new Counter().bump;
print("another receiver: " + bump(4) + " " + counter.count);
var other: Counter = new Counter();
bump = other.bump;
print("a third receiver: " + bump(6) + " " + other.count);

for (i = 0; i < 5; i++) {
    try {
        print("thrower " + i + ": " + thrower(i));
    } catch (e: RangeError) {
        print("thrower " + i + ": " + e.message + " " + e.getStackTrace().split("\n").slice(1, 3).join(" | "));
    }
}
print("after throws: " + thrower(1) + " " + add(1));
print("trace: " + tracer(3));

print("rest values: " + rest(1) + " " + rest(1, 2, 3));
rest = makeAdder(20);
print("rest replaced: " + rest(1));

try {
    add(1, 2);
} catch (e: ArgumentError) {
    print("too many: " + e.errorID);
}
try {
    add();
} catch (e: ArgumentError) {
    print("too few: " + e.errorID);
}
print("untyped: " + loose(5, 2));
loose = Counter;
try {
    print("a class: " + loose(1, 2));
} catch (e: Error) {
    print("a class: " + e.errorID);
}
loose = {};
try {
    print("an object: " + loose(1, 2));
} catch (e: TypeError) {
    print("an object: " + e.errorID);
}
loose = 7;
try {
    print("a number: " + loose(1, 2));
} catch (e: TypeError) {
    print("a number: " + e.errorID);
}
loose = makeAdder(1);
try {
    print("one parameter short: " + loose(1, 2));
} catch (e: ArgumentError) {
    print("one parameter short: " + e.errorID);
}

// Through the prototype's call: the values after the receiver are the
// function's, the receiver becomes this (the global object for null), the
// traces show the call and the native apply it forwards to; a function
// given a call of its own, the prototype's call replaced and put back, a
// wrong count and throws.
var pair: Function = function (a: int, b: String): String { return a + ":" + b + ":" + (this is Counter); };
var deep: Function = function (n: int): String {
    if (n > 1) throw new RangeError("deep " + n);
    return new Error("via call").getStackTrace().split("\n").slice(1, 4).join(" | ");
};
seen = [];
for (i = 0; i < 3; i++) seen.push(pair.call(null, i, "x"), pair.call(counter, i, i));
print("call: " + seen.join(" "));
print("call trace: " + deep.call(null, 1));
for (i = 1; i < 4; i++) {
    try {
        print("call throws " + i + ": " + deep.call(null, i));
    } catch (e: RangeError) {
        print("call throws " + i + ": " + e.message + " " + e.getStackTrace().split("\n").slice(1, 5).join(" | "));
    }
}
try {
    print("call, one short: " + pair.call(null, 1));
} catch (e: ArgumentError) {
    print("call, one short: " + e.errorID);
}
var originalCall: Function = Function.prototype.call;
seen = [];
for (i = 0; i < 4; i++) {
    seen.push(pair.call(null, i, "y"));
    if (i == 0) Function.prototype.call = function (...values): * { return "replaced " + values.length; };
    if (i == 1) Function.prototype.call = originalCall;
    if (i == 2) pair.call = function (...values): * { return "own " + values.length; };
}
print("call replaced: " + seen.join(" "));
