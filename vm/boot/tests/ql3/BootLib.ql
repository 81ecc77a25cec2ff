// A class library over the builtin block, bound before the application that
// imports it.
package lib {
    public class Doubler {
        public function twice(n: int): int {
            return n * 2;
        }
    }
}
