// Text fields made by script, drawn: a bordered field on a background, a
// word-wrapped one, the three auto sizes, a field under a style sheet from
// parseCSS, and two fields that embed their fonts: one whose font the
// content file embeds and one whose font it lacks. The frame check reads
// the places where each must show.
package {
    import vantel.display.MovieClip;
    import vantel.text.StyleSheet;
    import vantel.text.TextField;
    import vantel.text.TextFieldAutoSize;
    import vantel.text.TextFormat;

    public class Main extends MovieClip {
        private function field(x: Number, y: Number, text: String, font: String = "DejaVu Sans"): TextField {
            var t: TextField = new TextField();
            var f: TextFormat = new TextFormat();
            f.font = font;
            f.size = 20;
            t.defaultTextFormat = f;
            t.x = x;
            t.y = y;
            t.text = text;
            addChild(t);
            return t;
        }

        public function Main() {
            var boxed: TextField = field(10, 10, "Boxed");
            boxed.border = true;
            boxed.borderColor = 0xFF0000;
            boxed.background = true;
            boxed.backgroundColor = 0x00FF00;
            boxed.width = 120;
            boxed.height = 40;

            var wrapped: TextField = field(150, 10, "several words wrap here");
            wrapped.wordWrap = true;
            wrapped.width = 90;
            wrapped.height = 120;

            var sizes: Array = [TextFieldAutoSize.LEFT, TextFieldAutoSize.CENTER, TextFieldAutoSize.RIGHT];
            var words: Array = ["Left", "Center", "Right"];
            for (var i: int = 0; i < 3; ++i) {
                var sized: TextField = field(10, 140 + 40 * i, words[i]);
                sized.autoSize = sizes[i];
                sized.border = true;
            }

            var styled: TextField = new TextField();
            var sheet: StyleSheet = new StyleSheet();
            sheet.parseCSS("p { color: #0000FF; font-family: DejaVu Sans; font-size: 20 }");
            styled.styleSheet = sheet;
            styled.htmlText = "<p>Styled</p>";
            styled.x = 260;
            styled.y = 10;
            addChild(styled);

            for each (var name: String in ["Outlined", "Missing"]) {
                var outlined: TextField = field(260, name == "Outlined" ? 60 : 110, "Embedded", name);
                outlined.embedFonts = true;
                outlined.width = 130;
            }
        }
    }
}
