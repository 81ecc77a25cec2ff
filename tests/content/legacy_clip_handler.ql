// A clip of a legacy content file (version 8, loaded by a Loader) whose
// legacy object gets a press handler at run time (a text field bound to
// its "onPress" stores the field's text there) acts as a button: a press
// on it shows its "_down" frame (a 40 x 40 square in place of the 20 x 20
// of "_up", which its own playing reaches only at its 30th frame).
package {
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.net.URLRequest;

    public class Main extends Sprite {
        private var loader: Loader = new Loader();
        private var frame: int = 0;

        public function Main() {
            addChild(loader);
            loader.contentLoaderInfo.addEventListener(Event.INIT, function (e: Event): void {
                trace("init at frame " + frame);
            });
            loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function (e: IOErrorEvent): void {
                trace("ioError " + e.errorID);
            });
            loader.load(new URLRequest("legacy_clip_handler_movie.qvf"));
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                ++frame;
            });
        }
    }
}
