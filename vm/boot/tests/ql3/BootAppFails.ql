// An application whose entry script fails: a method called on null.
package {
    public class Box {
        public function open(): int {
            return 1;
        }
    }

    var box: Box = null;
    box.open();
}
