// Every statement form.
package corpus.statements {
    public class Statements {
        public function loops(o: Object, list: Array): int {
            var total: int = 0;
            for (var i: int = 0, j: int = 10; i < j; i++, j--) total += i * j;
            for (;;) { break; }
            for (i = 0; i < 3; ++i) continue;
            var k: String;
            for (k in o) total++;
            for (var key: String in o) trace(key, o[key]);
            for (o.last in list) {}
            for each (var v: * in list) total += int(v);
            for each (k in o) trace(k);
            while (total > 100) total -= 7;
            do {
                total++;
            } while (total < 50);
            do total--; while (total > 40)
            outer: for (var a: int = 0; a < 4; a++) {
                inner: for (var b: int = 0; b < 4; b++) {
                    if (b == a) continue outer;
                    if (a + b > 5) break outer;
                    if (b > 2) break inner;
                }
            }
            block: {
                if (total) break block;
                total = -1;
            }
            return total;
        }

        public function choose(n: *): String {
            var s: String = "";
            switch (n) {
            case 0:
            case 1:
                s = "small";
                break;
            case "two":
                s = "word";
                // falls through
            case n > 2 ? n : -1:
                s += "!";
                break;
            default:
                s = "other";
            }
            switch (s) {}
            switch (s) { default: return s; }
            return s;
        }

        public function errors(f: Function): * {
            try {
                f();
            } catch (e: TypeError) {
                trace("type", e.message);
            } catch (e: RangeError) {
                throw e;
            } catch (e) {
                return e;
            } finally {
                trace("done");
            }
            try {
                throw new Error("x", 12);
            } finally {
            }
            try { f(); } catch (any: *) {}
            return undefined;
        }

        public function scoped(o: Object): void {
            with (o) {
                x = y + 1;
            }
            with (o) trace(x);
            if (o) ; else {}
            if (o.a) if (o.b) trace("ab"); else trace("a only");
            {
                var local: int = 1;
                ;
            }
            function helper(n: int): int { return n * 2; }
            helper(local);
            default xml namespace = new Namespace("http://example.invalid/ns");
            return;
        }
    }
}
