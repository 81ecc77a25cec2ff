// A class library over the builtin block, bound before the application that
// imports it.
package lib {
    public class Doubler {
        public function twice(n: int): int {
            return n * 2;
        }

        public function scaled(n: int, by: int = 3, label: String = "x", ...rest): int {
            return n * by + rest.length;
        }
    }
}
