package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.net.SharedObject;
    import vantel.net.URLLoader;
    import vantel.net.URLRequest;

    // Counts its runs in a shared object, and reads note.txt beside it.
    public class Main extends Sprite {
        public function Main() {
            var so: SharedObject = SharedObject.getLocal("counter");
            so.data.runs = (so.data.runs === undefined ? 0 : so.data.runs) + 1;
            trace("run " + so.data.runs + " " + so.flush());
            var loader: URLLoader = new URLLoader();
            loader.addEventListener(Event.COMPLETE, function(e: Event): void {
                trace("note: " + loader.data);
            });
            loader.load(new URLRequest("note.txt"));
        }
    }
}
