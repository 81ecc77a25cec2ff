// Functions kept on prototypes and called on ordinary receivers: the
// builtin classes' prototype functions and a constructor function's own.
package {
    var o:Object = {a: 1};
    print(o.toString());
    print(o.hasOwnProperty("a") + " " + o.hasOwnProperty("b"));
    var parts:Array = ["x", "y", "z"];
    print(parts.join("-"));
    print(parts.indexOf("y"));
    var text:String = "abc";
    print(text.charAt(1));

    var Point:Function = function (x:Number, y:Number):void {
        this.x = x;
        this.y = y;
    };
    Point.prototype.sum = function ():Number { return this.x + this.y; };
    var p:Object = new Point(2, 3);
    print(p.sum());
    var q:Object = {x: 10, y: 20};
    q.sum = Point.prototype.sum;
    print(q.sum());
    print(Object.prototype.toString.call(parts));
    // A function of the script is a method: it cannot be constructed.
    try {
        new Corner(1);
    } catch (e:TypeError) {
        print(e.message);
    }
}

function Corner(x:Number):void {
}
