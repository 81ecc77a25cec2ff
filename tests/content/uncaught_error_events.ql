// A throw nobody catches in a frame listener reaches the file's
// loaderInfo.uncaughtErrorEvents. On frame 1 the listener prevents the
// default, so nothing is reported; on frame 2 it only watches, so the error
// is reported as well; an "ioError" nobody hears arrives as the event's
// error.
package {
    import vantel.display.Sprite;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.events.EventDispatcher;
    import vantel.events.IOErrorEvent;
    import vantel.events.UncaughtErrorEvent;

    public class Main extends Sprite {
        private var frame: int = 0;

        public function Main() {
            loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, heard);
            addEventListener(Event.ENTER_FRAME, tick);
        }

        private function heard(e: UncaughtErrorEvent): void {
            var what: String = e.error is Error ? "Error " + (e.error as Error).message
                                                : (e.error is ErrorEvent ? "event " + ErrorEvent(e.error).type
                                                                         : String(e.error));
            trace("heard", frame, what, e.cancelable);
            if (frame == 1) e.preventDefault();
        }

        private function tick(e: Event): void {
            frame++;
            if (frame == 1) throw new Error("kept quiet");
            if (frame == 2) throw new Error("reported");
            if (frame == 3) new EventDispatcher().dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, "no file"));
            if (frame == 4) trace("still playing");
        }
    }
}
