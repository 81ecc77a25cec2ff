// An image in the HTML text of a legacy content file's edit-text field
// (version 8, loaded by a Loader) shows as a script field's does: the
// picture file is loaded into a clip of the field, named by the image's
// id, at the 40 x 40 place the text left for it, once its policy check
// (checkPolicyFile, which a local file passes) has answered; the frame
// shows all its 1,600 pixels there. A symbol image shows the file's exported sprite at
// the size given; an id that reads as a path to another clip of the file
// (a second field's "_parent/box") loads nothing into that clip.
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
            loader.x = 20;
            loader.y = 20;
            addChild(loader);
            loader.contentLoaderInfo.addEventListener(Event.INIT, function (e: Event): void {
                trace("init at frame " + frame);
            });
            loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function (e: IOErrorEvent): void {
                trace("ioError " + e.errorID);
            });
            loader.load(new URLRequest("legacy_field_image_movie.qvf"));
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                ++frame;
            });
        }
    }
}
