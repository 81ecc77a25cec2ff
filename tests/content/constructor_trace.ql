// The document class is made once, after the block's script ran; a Main
// that is no display object plays on without frame events.
package {
    public class Main {
        public function Main() {
            trace("Main constructed");
        }
    }
}
trace("the block's script ran");
