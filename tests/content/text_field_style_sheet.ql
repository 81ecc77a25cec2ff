// Style sheets on text fields from script: the field takes its text as
// HTML under the sheet's styles and keeps the source it was given; the
// formatting methods refuse a styled field; a style changed in the sheet
// reaches the field; a null sheet detaches it.
package {
    import vantel.display.MovieClip;
    import vantel.text.StyleSheet;
    import vantel.text.TextField;
    import vantel.text.TextFormat;
    import vantel.utils.getQualifiedClassName;

    public class Main extends MovieClip {
        private static function tryIt(name: String, f: Function): void {
            try {
                trace(name + ": " + f());
            } catch (e: Error) {
                trace(name + ": " + e.errorID + " " + getQualifiedClassName(e));
            }
        }

        public function Main() {
            var sheet: StyleSheet = new StyleSheet();
            sheet.parseCSS("p { color: #00FF00; font-size: 20 } .big { font-size: 30 } a:hover { color: #FF0000 }");
            var t: TextField = new TextField();
            addChild(t);
            t.htmlText = "<p>before</p>";
            trace("before: " + t.text + " size " + t.getTextFormat(0).size);
            t.styleSheet = sheet;
            trace("same sheet back: " + (t.styleSheet == sheet));
            trace("attached: " + t.text + " size " + t.getTextFormat(0).size + " colour " + t.getTextFormat(0).color.toString(16));
            var source: String = "<p>styled <span class='big'>big</span></p>";
            t.htmlText = source;
            trace("htmlText kept exactly: " + (t.htmlText == source) + " text " + t.text +
                  " sizes " + t.getTextFormat(0).size + "," + t.getTextFormat(7).size);
            t.text = "<p>as html</p>";
            trace("text under a sheet is HTML: " + t.text + " colour " + t.getTextFormat(0).color.toString(16));

            var f: TextFormat = new TextFormat();
            tryIt("setTextFormat", function (): String { t.setTextFormat(f); return ""; });
            tryIt("defaultTextFormat", function (): String { t.defaultTextFormat = f; return ""; });
            tryIt("replaceText", function (): String { t.replaceText(0, 1, "x"); return t.text; });
            tryIt("replaceSelectedText", function (): String { t.replaceSelectedText("x"); return t.text; });
            tryIt("appendText", function (): String { t.appendText("x"); return t.text; });

            var p: Object = sheet.getStyle("p");
            p.fontSize = 24;
            sheet.setStyle("p", p);
            trace("style changed in the sheet: size " + t.getTextFormat(0).size);

            t.styleSheet = null;
            trace("detached: " + (t.styleSheet == null) + " text " + t.text);
            t.setTextFormat(f);
            trace("setTextFormat allowed again");
        }
    }
}
