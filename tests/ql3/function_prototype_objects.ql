// A closure's prototype: a plain object of its own whose hidden
// "constructor" is the function, whether it is read first, constructed
// through first, tested by instanceof first or replaced before any read.
function keys(o:Object):String {
    var names:Array = [];
    for (var k:String in o) names.push(k);
    return "[" + names.join(",") + "]";
}

// The builtin classes' prototype functions have theirs as well.
var toStr:Function = Object.prototype.toString;
print(typeof toStr.prototype, toStr.prototype === toStr.prototype, toStr.prototype.constructor === toStr);
print(Object.prototype.isPrototypeOf(toStr.prototype), keys(toStr.prototype));

// Read first: the same object every time, its constructor hidden.
var f:Function = function ():void {};
var fp:Object = f.prototype;
print(typeof fp, fp === f.prototype, fp.constructor === f, keys(fp));
print(fp.hasOwnProperty("constructor"), fp.propertyIsEnumerable("constructor"), String(fp));
print(Object.prototype.isPrototypeOf(fp), fp.toString === Object.prototype.toString);
var made:Object = new f();
print(fp.isPrototypeOf(made), made.constructor === f, made instanceof f);

// Constructed through first, then read.
var g:Function = function (n:int):void { this.n = n; };
var gi:Object = new g(4);
print(gi.n, gi.constructor === g, gi instanceof g, g.prototype.isPrototypeOf(gi), keys(g.prototype));

// instanceof before any read: no object can have it in its chain yet.
var h:Function = function ():void {};
print({} instanceof h, made instanceof h, h.prototype.constructor === h);

// Replaced before any read: the stored value is what reads and new see.
var k:Function = function ():void {};
k.prototype = null;
print(k.prototype, (new k()).constructor === Object);
var m:Function = function ():void {};
m.prototype = {tag: 7};
print(m.prototype.tag, (new m()).tag, m.prototype.constructor === Object, keys(m.prototype));
var u:Function = function ():void {};
u.prototype = undefined;
print(u.prototype, new u() instanceof Object);

// Read, then cleared: stays cleared; set again: the new one.
var c:Function = function ():void {};
var first:Object = c.prototype;
c.prototype = null;
print(c.prototype, first.constructor === c);
c.prototype = first;
print(c.prototype === first, new c() instanceof c);

// Closures made by one expression each have their own, filled in later.
var made3:Array = [];
for (var i:int = 0; i < 3; i++) made3.push(function ():int { return i; });
made3[1].prototype.mark = "one";
print(made3[0].prototype === made3[1].prototype, made3[0].prototype.mark, made3[1].prototype.mark);
print(new (made3[1])().mark, made3[2].prototype.constructor === made3[2]);

// A prototype added to before the constructor runs is what new delegates to.
var p:Function = function ():void {};
p.prototype.greet = function ():String { return "hi " + this.who; };
var pi:Object = new p();
pi.who = "there";
print(pi.greet(), keys(p.prototype));
try {
    p.prototype = 3;
} catch (e:TypeError) {
    print(e.errorID, p.prototype.greet === pi.greet);
}
