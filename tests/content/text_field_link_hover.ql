// Links of a text field with a style sheet under the mouse: hovering gives
// the whole link its "a:hover" style (two adjacent runs of one URL are one
// link), pressing gives "a:active", leaving restores the link's own
// formats; the kept HTML source never changes; a field without a style
// sheet shows no hover.
package {
    import vantel.display.MovieClip;
    import vantel.events.Event;
    import vantel.text.StyleSheet;
    import vantel.text.TextField;

    public class Main extends MovieClip {
        private var styled: TextField = new TextField();
        private var plain: TextField = new TextField();
        private var frame: int = 0;
        private var source: String = "<a href='http://one.example/'>ab</a><a href='http://one.example/'><b>cd</b></a> tail";

        private static function colours(t: TextField): String {
            var out: Array = [];
            for each (var i: int in [0, 2, 4, 5]) out.push(t.getTextFormat(i).color.toString(16));
            return out.join(",") + (t.getTextFormat(2).bold ? " bold" : " not bold");
        }

        public function Main() {
            var sheet: StyleSheet = new StyleSheet();
            sheet.parseCSS("a:hover { color: #FF0000 } a:active { color: #0000FF }");
            styled.styleSheet = sheet;
            styled.width = 300;
            styled.htmlText = source;
            plain.htmlText = source;
            plain.width = 300;
            plain.y = 100;
            addChild(styled);
            addChild(plain);
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                ++frame;
                trace("frame " + frame + ": styled " + colours(styled) + " plain " + colours(plain) +
                      " source kept " + (styled.htmlText == source));
            });
        }
    }
}
