// The document class must extend Sprite: one that does not is refused with
// error 2023 and the frames stop; the block's script has run, Main is never
// made.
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
