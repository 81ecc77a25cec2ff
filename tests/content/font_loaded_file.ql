// A loaded content file with fonts, font classes and static text of its
// own (font_loaded_file_child): its script registers its fonts and reads
// its text's run information as it does when played itself, and the
// loading file's script finds the same through the loaded file's classes
// and display objects.
package {
    import vantel.display.Loader;
    import vantel.display.MovieClip;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.net.URLRequest;
    import vantel.text.Font;

    public class Main extends Sprite {
        private var loader: Loader = new Loader();

        public function Main() {
            addChild(loader);
            loader.contentLoaderInfo.addEventListener(Event.INIT, function (e: Event): void {
                var fonts: Array = Font.enumerateFonts(false);
                var names: Array = [];
                for (var i: int = 0; i < fonts.length; i++)
                    names.push(fonts[i].fontName + " " + fonts[i].fontType);
                trace("loader: enumerated " + names.join(", "));
                var child: Object = loader.content;
                Font.registerFont(child.fontClass);
                trace("loader: registered the loaded class again, " + Font.enumerateFonts(false).length + " fonts");
                var runs: Array = MovieClip(child).textSnapshot.getTextRunInfo(0, 3);
                var r: Object = runs[0];
                trace("loader: " + runs.length + " runs, run 0 font " + r.font + ", color " + r.color.toString(16) +
                      ", height " + r.height + ", run 3 at " + runs[3].matrix_tx.toFixed(2));
            });
            loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function (e: IOErrorEvent): void {
                trace("ioError " + e.errorID);
            });
            loader.load(new URLRequest("font_loaded_file_child.qvf"));
        }
    }
}
