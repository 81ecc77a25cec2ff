// Font.enumerateFonts lists the fonts of a content file loaded into the
// caller's (text_fonts_child.qvf, written from text_fonts_child.json by
// qvfbuild) once it is on the caller's display list, and no longer once it
// is taken away.
package {
    import vantel.utils.ByteArray;

    public class FileBytes extends ByteArray {}
}

package {
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.text.Font;

    public class Main extends Sprite {
        private var loader: Loader = new Loader();

        public function Main() {
            list("before the load");
            loader.contentLoaderInfo.addEventListener(Event.COMPLETE, onComplete);
            loader.loadBytes(new FileBytes());
        }

        private function onComplete(e: Event): void {
            list("loaded, not on the display list");
            addChild(loader);
            list("loaded and added");
            removeChild(loader);
            list("removed");
        }

        private function list(what: String): void {
            var names: Array = [];
            for each (var f: Font in Font.enumerateFonts())
                names.push(f.fontName + " | " + f.fontStyle + " | " + f.fontType);
            trace(what + ": [" + names.join(", ") + "]");
        }
    }
}
