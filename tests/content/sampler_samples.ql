// With a sampler, for trusted content: new objects appear as samples of
// their class with the instance and its size, the walk over the samples
// ends once they are cleared, member names come from the class and then
// its base, invocation counts, master strings and the argument checks.
package {
    public class Shape {
        public var sides: int;
        public function area(): Number { return 0; }
    }
}

package {
    public class Point extends Shape {
        public var x: Number;
        public function Point(x: Number) { this.x = x; }
        public function move(): void { x += 1; }
        public function get length(): Number { return x; }
    }
}

package {
    import vantel.display.Sprite;
    import vantel.sampler.*;

    public class Main extends Sprite {
        public function Main() {
            startSampling();
            var points: Array = [];
            for (var i: int = 0; i < 10; i++) points.push(new Point(i));
            pauseSampling();
            var found: int = 0, same: int = 0, sized: int = 0;
            for each (var s: Sample in getSamples()) {
                var n: NewObjectSample = s as NewObjectSample;
                if (n == null || n.type != Point) continue;
                found++;
                if (points.indexOf(n.object) >= 0) same++;
                if (n.size > 0) sized++;
            }
            trace("points", found, "the instances", same, "sized", sized, "count above 0", getSampleCount() > 0);

            var steps: int = 0;
            for each (var t: * in getSamples()) {
                steps++;
                if (steps == 2) clearSamples();
            }
            trace("steps with a clear after the second", steps, "count", getSampleCount());

            startSampling();
            for (i = 0; i < 3; i++) points.push(new Point(i));
            pauseSampling();
            var names: int = 0;
            for (var k: * in getSamples()) {
                names++;
                trace("for-in name", k);
            }
            trace("for-in runs", names);

            // The table order within one type is the table's own: sort each
            // type's names.
            var p0: Point = points[0];
            var memberNames: Array = [];
            for each (var q: QName in getMemberNames(points[0])) memberNames.push(q.localName);
            trace("members of Point", memberNames.slice(0, 3).sort().join(","), "then Shape's",
                  memberNames.slice(3, 5).sort().join(","), "then Object's", memberNames.slice(5).sort().join(","));
            var instanceNames: int = 0;
            for each (q in getMemberNames(Point, true)) instanceNames++;
            trace("instance names of the class", instanceNames == memberNames.length);
            var nameSteps: int = 0;
            for (var m: * in getMemberNames(p0)) nameSteps++;
            trace("for-in over the names", nameSteps, m);

            var p: Point = new Point(1);
            p.move();
            p.move();
            p.move();
            trace("move count", getInvocationCount(p, new QName("", "move")));
            trace("setter of a getter-only", getSetterInvocationCount(p, new QName("", "length")));
            trace("static initialiser", getInvocationCount(Point, null));
            var long: String = "a longer string of text";
            trace("master", getMasterString(long.substr(2, 6)) == long, getMasterString("literal"));
            try {
                isGetterSetter(5, new QName("", "x"));
            } catch (e: ArgumentError) {
                trace("isGetterSetter(5)", e.errorID);
            }
            trace("getter", isGetterSetter(p, new QName("", "length")), "method", isGetterSetter(p, new QName("", "move")));
            trace("sizes", getSize(1.5), getSize(true), getSize(null));
            var scopes: Array = getLexicalScopes(function (): void {});
            trace("scopes", scopes.length > 0, scopes[scopes.length - 1] is Object, "saved this",
                  getSavedThis(p.move) == p, getSavedThis(function (): void {}));
            stopSampling();
            trace("stopped", getSampleCount(), getSamples());
        }
    }
}
