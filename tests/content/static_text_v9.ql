// The text of a static text element of two lines (text_snapshot.json) at
// content version 9.
package {
    import vantel.display.MovieClip;
    import vantel.text.StaticText;

    public class Main extends MovieClip {
        // The clip of text_snapshot.json's sprite, named on the root timeline.
        public var box: MovieClip;

        public function Main() {
            stop();
            var text: StaticText = getChildAt(0) as StaticText;
            trace("child 0 is StaticText " + (text != null));
            trace("text: " + text.text.split("\n").join("|") + " (" + (text.text.split("\n").length - 1) + " separators)");
            trace("second: " + StaticText(getChildAt(1)).text);
            try {
                new StaticText();
            } catch (e: Error) {
                trace("new StaticText: " + e.errorID);
            }
        }
    }
}
