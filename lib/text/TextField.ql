package vantel.text {
    import vantel.display.DisplayObject;
    import vantel.display.InteractiveObject;
    import vantel.geom.Rectangle;

    // The classic text box: display, input and HTML text over the player's
    // text field engine. Its properties and queries are native; the script
    // half adds appending, the selected text and the rich-text exchange
    // format: an XML text of one "textformat" element per run, whose
    // attributes are the run's format and whose content is the run's
    // characters between "(" and ")" (the brackets keep white space at both
    // ends through XML parsing).
    [native(cls="TextFieldClass", instance="TextFieldObject", gc="exact", methods="auto")]
    public class TextField extends InteractiveObject {
        // The format properties the exchange format carries, in attribute
        // order.
        private static var richTextFields: Array = ["font", "size", "color", "bold", "italic", "underline", "url",
                                                    "target", "align", "leftMargin", "rightMargin", "indent",
                                                    "leading", "blockIndent", "kerning", "letterSpacing",
                                                    "display"];

        public function TextField() {
            super();
        }

        public native function get alwaysShowSelection(): Boolean;
        public native function set alwaysShowSelection(value: Boolean): void;
        public native function get antiAliasType(): String;
        public native function set antiAliasType(value: String): void;
        public native function get autoSize(): String;
        public native function set autoSize(value: String): void;
        public native function get background(): Boolean;
        public native function set background(value: Boolean): void;
        public native function get backgroundColor(): uint;
        public native function set backgroundColor(value: uint): void;
        public native function get border(): Boolean;
        public native function set border(value: Boolean): void;
        public native function get borderColor(): uint;
        public native function set borderColor(value: uint): void;
        public native function get bottomScrollV(): int;
        public native function get caretIndex(): int;
        public native function get condenseWhite(): Boolean;
        public native function set condenseWhite(value: Boolean): void;
        public native function get defaultTextFormat(): TextFormat;
        public native function set defaultTextFormat(value: TextFormat): void;
        public native function get displayAsPassword(): Boolean;
        public native function set displayAsPassword(value: Boolean): void;
        public native function get embedFonts(): Boolean;
        public native function set embedFonts(value: Boolean): void;
        public native function get gridFitType(): String;
        public native function set gridFitType(value: String): void;
        public native function get htmlText(): String;
        public native function set htmlText(value: String): void;
        public native function get length(): int;
        public native function get textInteractionMode(): String;
        public native function get maxChars(): int;
        public native function set maxChars(value: int): void;
        public native function get maxScrollH(): int;
        public native function get maxScrollV(): int;
        public native function get mouseWheelEnabled(): Boolean;
        public native function set mouseWheelEnabled(value: Boolean): void;
        public native function get multiline(): Boolean;
        public native function set multiline(value: Boolean): void;
        public native function get numLines(): int;
        public native function get restrict(): String;
        public native function set restrict(value: String): void;
        public native function get scrollH(): int;
        public native function set scrollH(value: int): void;
        public native function get scrollV(): int;
        public native function set scrollV(value: int): void;
        public native function get selectable(): Boolean;
        public native function set selectable(value: Boolean): void;
        public native function get selectionBeginIndex(): int;
        public native function get selectionEndIndex(): int;
        public native function get sharpness(): Number;
        public native function set sharpness(value: Number): void;
        public native function get styleSheet(): StyleSheet;
        public native function set styleSheet(value: StyleSheet): void;
        public native function get text(): String;
        public native function set text(value: String): void;
        public native function get textColor(): uint;
        public native function set textColor(value: uint): void;
        public native function get textHeight(): Number;
        public native function get textWidth(): Number;
        public native function get thickness(): Number;
        public native function set thickness(value: Number): void;
        public native function get type(): String;
        public native function set type(value: String): void;
        public native function get wordWrap(): Boolean;
        public native function set wordWrap(value: Boolean): void;
        public native function get useRichTextClipboard(): Boolean;
        public native function set useRichTextClipboard(value: Boolean): void;

        public native function getCharBoundaries(charIndex: int): Rectangle;
        public native function getCharIndexAtPoint(x: Number, y: Number): int;
        public native function getFirstCharInParagraph(charIndex: int): int;
        public native function getImageReference(id: String): DisplayObject;
        public native function getLineIndexAtPoint(x: Number, y: Number): int;
        public native function getLineIndexOfChar(charIndex: int): int;
        public native function getLineLength(lineIndex: int): int;
        public native function getLineMetrics(lineIndex: int): TextLineMetrics;
        public native function getLineOffset(lineIndex: int): int;
        public native function getLineText(lineIndex: int): String;
        public native function getParagraphLength(charIndex: int): int;
        public native function getTextFormat(beginIndex: int = -1, endIndex: int = -1): TextFormat;
        public native function getTextRuns(beginIndex: int = 0, endIndex: int = 2147483647): Array;
        public native function getRawText(): String;
        public native function replaceSelectedText(value: String): void;
        public native function replaceText(beginIndex: int, endIndex: int, newText: String): void;
        public native function setSelection(beginIndex: int, endIndex: int): void;
        public native function setTextFormat(format: TextFormat, beginIndex: int = -1, endIndex: int = -1): void;
        public native function getCharIndexNearestPoint(x: Number, y: Number): int;
        public static native function isFontCompatible(fontName: String, fontStyle: String): Boolean;

        public function get selectedText(): String {
            return text.substring(selectionBeginIndex, selectionEndIndex);
        }

        public function appendText(newText: String): void {
            var end: int = text.length;
            replaceText(end, end, newText);
        }

        public function copyRichText(): String {
            return getXMLText(selectionBeginIndex, selectionEndIndex);
        }

        public function getXMLText(beginIndex: int = 0, endIndex: int = 2147483647): String {
            var runs: Array = getTextRuns(beginIndex, endIndex);
            var raw: String = getRawText();
            var root: XML = new XML("<vantelrichtext version=\"1\"/>");
            for (var i: int = 0; i < runs.length; ++i) {
                var run: TextRun = runs[i];
                var s: String = raw.substring(run.beginIndex, run.endIndex);
                var element: XML = new XML("<textformat>" + escapeText("(" + s + ")") + "</textformat>");
                for (var k: int = 0; k < richTextFields.length; ++k) {
                    var name: String = richTextFields[k];
                    var v: * = run.textFormat[name];
                    if (v != null) element.@[name] = v;
                }
                root.appendChild(element);
            }
            return root.toXMLString();
        }

        public function insertXMLText(beginIndex: int, endIndex: int, richText: String,
                                      pasting: Boolean = false): void {
            var xml: XML = XML(richText);
            if (String(xml.@version) != "1") throw new Error("Rich text XML could not be parsed.", 2138);
            var b: int = beginIndex < endIndex ? beginIndex : endIndex;
            var e: int = beginIndex < endIndex ? endIndex : beginIndex;
            var first: Boolean = true;
            var formats: XMLList = xml.textformat;
            for (var i: int = 0; i < formats.length(); ++i) {
                var element: XML = formats[i];
                var fmt: TextFormat = new TextFormat();
                var attributes: XMLList = element.attributes();
                for (var a: int = 0; a < attributes.length(); ++a) {
                    var n: String = attributes[a].name().localName;
                    var t: String = String(attributes[a]);
                    if (n == "bold" || n == "italic" || n == "underline")
                        fmt[n] = t == "true";
                    else
                        fmt[n] = t;
                }
                var c: String = element.children().toString();
                var u: String = c.substring(1, c.length - 1);
                if (maxChars > 0 && pasting) {
                    var room: int = (maxChars - length) + (e - b);
                    if (room < u.length) {
                        if (room <= 0) return;
                        u = u.substring(0, room);
                    }
                }
                replaceText(b, e, u);
                setTextFormat(fmt, b, b + u.length);
                b = b + u.length;
                if (pasting) setSelection(b, b);
                first = false;
                e = b;
            }
            if (first) replaceText(b, e, "");
        }

        public function pasteRichText(richText: String): Boolean {
            try {
                if (richText == null) throw new TypeError("Parameter richText must be non-null.", 2007);
                insertXMLText(selectionBeginIndex, selectionEndIndex, richText, true);
                return true;
            } catch (error: Error) {
            }
            return false;
        }

        // Text as XML element content.
        private static function escapeText(s: String): String {
            return s.split("&").join("&amp;").split("<").join("&lt;").split(">").join("&gt;");
        }
    }
}
