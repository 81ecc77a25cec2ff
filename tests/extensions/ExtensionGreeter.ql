// The script library of the test extension ext1: one class that the root
// content constructs once the library ran.
package ext1 {
    public class Greeter {
        public function greet(who: String): String {
            return "greetings from ext1 to " + who;
        }
    }
}
