// TextField from script: a new field, its text and HTML text, the line
// and paragraph queries, replaceText and appendText, the range rules of
// getTextFormat, getTextRuns and setTextFormat, scrolling with its "scroll"
// events, the render settings, autoSize, colours, flags (a password field
// measured in its masks), type and restrict, and no events for script
// changes.
package {
    import vantel.display.MovieClip;
    import vantel.events.Event;
    import vantel.text.TextField;
    import vantel.text.TextFormat;

    public class Main extends MovieClip {
        private var events: Array = [];

        private function listen(t: TextField): void {
            for each (var type: String in [Event.CHANGE, Event.SCROLL]) {
                t.addEventListener(type, function (e: Event): void { events.push(e.type); });
            }
        }

        private function tryIt(name: String, f: Function): void {
            try {
                trace(name + ": " + f());
            } catch (e: Error) {
                trace(name + ": " + e.errorID + " " + e.name);
            }
        }

        private static function shown(s: String): String {
            return s.split("\r").join("\\r").split("\n").join("\\n");
        }

        private static function format(f: TextFormat): String {
            var parts: Array = [];
            for each (var name: String in ["font", "size", "color", "bold", "italic", "align"]) parts.push(name + "=" + f[name]);
            return parts.join(" ");
        }

        public function Main() {
            var t: TextField = new TextField();
            trace("new: " + t.type + " " + t.width + "x" + t.height + " length " + t.length + " text '" + t.text + "'");
            listen(t);
            addChild(t);

            // Round trips of the text.
            t.text = "one\rtwo\nthree";
            trace("text: " + shown(t.text) + " raw " + shown(t.getRawText()) + " lines " + t.numLines);
            t.multiline = true;
            t.htmlText = "<p>a<b>b</b></p><p>c</p>";
            trace("htmlText: " + shown(t.text));
            t.htmlText = t.htmlText;
            trace("htmlText again: " + shown(t.text));
            t.text = "line\r\nnext";
            tryIt("getLineText(0)", function (): String { return shown(t.getLineText(0)); });
            tryIt("getLineText(5)", function (): String { return t.getLineText(5); });
            tryIt("getLineOffset(1)", function (): int { return t.getLineOffset(1); });
            tryIt("getLineLength(-1)", function (): int { return t.getLineLength(-1); });

            // replaceText and appendText.
            t.text = "abcdefgh";
            t.setSelection(1, 3);
            t.replaceText(5, 2, "X");
            t.replaceText(-1, 2, "X");
            trace("replaceText (5, 2) and (-1, 2): " + t.text);
            tryIt("replaceText null", function (): String { t.replaceText(0, 1, null); return t.text; });
            t.text = "abcd";
            t.setSelection(1, 3);
            t.appendText("ef");
            trace("appendText: " + t.text + " selection " + t.selectionBeginIndex + "," + t.selectionEndIndex);
            t.replaceText(0, 2, "Z");
            trace("replaceText (0, 2): " + t.text + " selection " + t.selectionBeginIndex + "," + t.selectionEndIndex);

            // getTextFormat ranges.
            var empty: TextField = new TextField();
            tryIt("empty getTextFormat()", function (): String { return format(empty.getTextFormat()); });
            tryIt("empty getTextFormat(0)", function (): String { return format(empty.getTextFormat(0)); });
            t.htmlText = "ab<b>c</b>de";
            tryIt("getTextFormat(2)", function (): String { return format(t.getTextFormat(2)); });
            tryIt("getTextFormat(2, 2)", function (): String { return format(t.getTextFormat(2, 2)); });
            tryIt("getTextFormat()", function (): String { return format(t.getTextFormat()); });
            tryIt("getTextFormat(5)", function (): String { return format(t.getTextFormat(5)); });
            tryIt("getTextFormat(0, 6)", function (): String { return format(t.getTextFormat(0, 6)); });

            // getTextRuns.
            tryIt("getTextRuns(5, 2)", function (): int { return t.getTextRuns(5, 2).length; });
            tryIt("getTextRuns(-3)", function (): String {
                var runs: Array = t.getTextRuns(-3);
                var out: Array = [];
                for each (var r: Object in runs) out.push(r.beginIndex + "-" + r.endIndex + (r.textFormat.bold ? "b" : ""));
                return out.join(" ");
            });
            tryIt("getTextRuns(3, 99)", function (): String {
                var r: Array = t.getTextRuns(3, 99);
                return r.length + " ending " + r[r.length - 1].endIndex;
            });

            // setTextFormat.
            var red: TextFormat = new TextFormat();
            red.color = 0xFF0000;
            tryIt("setTextFormat(red, 0, 1)", function (): String {
                t.setTextFormat(red, 0, 1);
                return t.getTextFormat(0).color + " " + t.getTextFormat(1).color + " " + t.getTextFormat(0, 2).color;
            });
            tryIt("setTextFormat(null)", function (): String { t.setTextFormat(null); return ""; });
            tryIt("setTextFormat(red, 9)", function (): String { t.setTextFormat(red, 9); return ""; });

            // Scrolling.
            var lines: TextField = new TextField();
            lines.multiline = true;
            lines.height = 40;
            addChild(lines);
            lines.text = "1\r2\r3\r4\r5\r6\r7\r8\r9\r10";
            trace("lines " + lines.numLines + " maxScrollV " + lines.maxScrollV + " bottomScrollV " + lines.bottomScrollV);
            var scrolls: int = 0;
            lines.addEventListener(Event.SCROLL, function (e: Event): void { ++scrolls; });
            for each (var v: int in [0, 1, 3, 1000]) {
                lines.scrollV = v;
                trace("scrollV " + v + " -> " + lines.scrollV + ", scroll events so far " + scrolls);
            }

            // Render settings.
            t.thickness = 500;
            t.sharpness = -1000;
            trace("thickness " + t.thickness + " sharpness " + t.sharpness);
            t.antiAliasType = "ADVANCED";
            trace("antiAliasType ADVANCED -> " + t.antiAliasType);
            t.antiAliasType = "advanced";
            trace("antiAliasType advanced -> " + t.antiAliasType);
            tryIt("antiAliasType null", function (): String { t.antiAliasType = null; return t.antiAliasType; });
            t.gridFitType = "subpixel";
            trace("gridFitType subpixel -> " + t.gridFitType);
            t.gridFitType = "any";
            trace("gridFitType any -> " + t.gridFitType);

            // autoSize.
            for each (var a: String in ["left", "center", "right", "none"]) {
                t.autoSize = a;
                trace("autoSize " + a + " -> " + t.autoSize);
            }
            tryIt("autoSize LEFT", function (): String { t.autoSize = "LEFT"; return t.autoSize; });
            tryIt("autoSize null", function (): String { t.autoSize = null; return t.autoSize; });
            // A centred field reads the x its text moved to, and setting
            // that x again leaves it there.
            var c: TextField = new TextField();
            c.x = 50;
            c.text = "hi";
            c.autoSize = "center";
            addChild(c);
            trace("centred x " + c.x + " bounds x " + c.getBounds(this).x);
            c.x = c.x;
            trace("centred x set again " + c.x + " bounds x " + c.getBounds(this).x);
            removeChild(c);

            // Simple properties.
            t.mouseWheelEnabled = true;
            trace("mouseWheelEnabled " + t.mouseWheelEnabled);
            t.textColor = 0x123456;
            t.borderColor = 0xAB123456;
            t.backgroundColor = 0xFF654321;
            trace("textColor 0x" + t.textColor.toString(16) + " borderColor 0x" + t.borderColor.toString(16) +
                  " backgroundColor 0x" + t.backgroundColor.toString(16));
            trace("new text colour " + t.getTextFormat(0).color.toString(16));
            t.border = true;
            t.background = true;
            t.selectable = false;
            t.wordWrap = true;
            t.displayAsPassword = true;
            trace("flags " + [t.border, t.background, t.selectable, t.wordWrap, t.displayAsPassword, t.embedFonts,
                              t.useRichTextClipboard, t.condenseWhite, t.alwaysShowSelection]);
            t.displayAsPassword = false;
            // A password field is measured in the view client's masks (a
            // black circle for each character here, also off the stage),
            // also when it becomes one after its text was set, and in its
            // text again when it stops.
            var masked: TextField = new TextField(), circles: TextField = new TextField();
            masked.text = "abc";
            circles.text = "\u25CF\u25CF\u25CF";
            var clear: Number = masked.textWidth;
            masked.displayAsPassword = true;
            var hidden: Number = masked.textWidth;
            masked.displayAsPassword = false;
            trace("password widths: masked as the circles " + (hidden == circles.textWidth) + ", not as the text " +
                  (hidden != clear) + ", clear again " + (masked.textWidth == clear));
            t.maxChars = 3;
            t.text = "longer than three";
            trace("maxChars " + t.maxChars + " script text " + t.text);

            // type.
            t.type = "input";
            trace("type input -> " + t.type);
            tryIt("type Input", function (): String { t.type = "Input"; return t.type; });
            tryIt("type null", function (): String { t.type = null; return t.type; });

            // restrict.
            trace("restrict new " + t.restrict);
            t.restrict = "a-z";
            trace("restrict a-z -> " + t.restrict);
            t.restrict = "";
            trace("restrict '' -> " + (t.restrict == null ? "null" : "'" + t.restrict + "'"));
            t.restrict = null;
            trace("restrict null -> " + t.restrict);

            // Paragraph queries.
            t.text = "ab\rcd\ref";
            trace("getFirstCharInParagraph " + [t.getFirstCharInParagraph(4), t.getFirstCharInParagraph(-1),
                                                 t.getFirstCharInParagraph(99)] +
                  " getParagraphLength " + [t.getParagraphLength(0), t.getParagraphLength(7)] +
                  " getLineIndexOfChar " + [t.getLineIndexOfChar(4), t.getLineIndexOfChar(8)]);
            trace("selectedText '" + t.selectedText + "'");
            t.setSelection(3, 5);
            trace("setSelection (3, 5): '" + t.selectedText + "' caret " + t.caretIndex);
            t.setSelection(0, 0);
            trace("setSelection (0, 0): '" + t.selectedText + "'");

            // No events for script changes; none for the same text twice.
            t.text = "same";
            events = [];
            t.text = "same";
            t.htmlText = t.htmlText;
            trace("same text twice: " + events.length + " events");
            trace("script changes sent " + events.filter(function (e: String, i: int, a: Array): Boolean {
                return e == Event.CHANGE;
            }).length + " change events");
            trace("isFontCompatible " + TextField.isFontCompatible(null, null) + " " +
                  TextField.isFontCompatible("", "bold") + " " + TextField.isFontCompatible("NoSuchFont", null));
        }
    }
}
