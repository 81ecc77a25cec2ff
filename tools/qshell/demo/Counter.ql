// A small QL3 program that `make run` compiles to show the toolchain at work.
package demo {
    public class Counter {
        private var count: int = 0;

        public function add(step: int = 1): int {
            count += step;
            return count;
        }

        public function get value(): int { return count; }
    }
}

var counter: demo.Counter = new demo.Counter();
for (var i: int = 0; i < 10; i++) counter.add(i);
print("counted", counter.value, "in ten steps");
var words: Array = ["tiles", "astray", "on", "nimbra"];
words.sort();
print("sorted:", words.join(" "));
try {
    var nothing: Object = null;
    nothing.toString();
} catch (e: Error) {
    print("caught", e.errorID, e.message);
}
