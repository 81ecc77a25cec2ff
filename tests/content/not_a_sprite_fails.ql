// With --fail-on-error the refused document class ends the run with
// status 1.
package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    public class Main extends EventDispatcher {
        public function Main() {
            trace("constructed");
        }
    }
}
trace("the block's script ran");
