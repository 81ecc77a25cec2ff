// Every expression form.
package corpus.expressions {
    import vantel.utils.ByteArray;

    public class Expressions {
        private var data: Array = [1, 2, , 4, ];
        private static var table: Object = { a: 1, "b c": 2, 3: "three", default: 4, get: 5 };

        public function literals(): Array {
            var n1: int = 42, n2: Number = 3.25, n3: Number = .5, n4: Number = 1e10, n5: Number = 2.5E-3;
            var h: uint = 0xFF00FF, h2: uint = 0XDEADBEEF;
            var s1: String = "double \"quoted\" \\ \n\t\r\b\f\v \x41 \u00e9 \u{1F600}";
            var s2: String = 'single \'quoted\'';
            var s3: String = "line \
continued";
            var r1: RegExp = /ab+c/gi, r2: RegExp = /[/\]]+/, r3: RegExp = /=x/;
            var nothing: * = null, yes: Boolean = true, no: Boolean = false;
            var nested: Array = [[1, [2, [3]]], {x: {y: []}}, []];
            var v1: Vector.<int> = new <int>[1, 2, 3];
            var v2: Vector.<Vector.<String>> = new <Vector.<String>>[new <String>["a"]];
            var v3: Vector.<*> = new Vector.<*>(4, true);
            var vt: Class = Vector.<Number>;
            return [n1, n2, n3, n4, n5, h, h2, s1, s2, s3, r1, r2, r3, nothing, yes, no, nested, v1, v2, v3, vt];
        }

        public function operators(a: Number, b: int, c: *): * {
            var x: * = a + b - c * a / b % c;
            x = a << 2 >> 1 >>> 3;
            x = (a & b) | (c ^ 7) | ~a;
            x = a < b && b <= c || c > a && a >= b;
            x = a == b != c === a !== b;
            x = !a ? -b : +c;
            x = a ? b ? 1 : 2 : 3;
            x = c is Array || c instanceof Array || "length" in c;
            x = c as String;
            x = typeof c == "object" && void 0 === undefined;
            delete c.prop;
            delete c["k"];
            x += 1; x -= 1; x *= 2; x /= 2; x %= 3;
            x <<= 1; x >>= 1; x >>>= 1; x &= 3; x |= 4; x ^= 5;
            x &&= c; x ||= a;
            x = x++ + ++x - x-- - --x;
            x = (a, b, c);
            x = a - -b + +c - ~-a;
            x = c.a.b["c"](1)(2).d[0];
            return x;
        }

        public function objects(): * {
            var o: Object = new Object;
            var d: Date = new Date(2000, 1, 1);
            var e: * = new (getClass())("arg");
            var f: * = new c.ns.Cls(1).member;
            var g: * = new new Factory()();
            var bytes: ByteArray = new ByteArray();
            o.m = function (): void { trace(this); };
            o.named = function fact(n: int): int { return n <= 1 ? 1 : n * fact(n - 1); };
            var add: Function = function (...values): Number {
                var sum: Number = 0;
                for each (var v: Number in values) sum += v;
                return sum;
            };
            (function () { trace("iife"); })();
            super.toString();
            super["valueOf"]();
            return [o, d, e, f, g, bytes, add(1, 2, 3), this];
        }

        public function get size(): int { return data.length; }
        public function set size(n: int): void { data.length = n; }
    }
}
