// TextFormat from script: every property absent on a new format, rounding
// of the integer properties, the exact names of align and display, the
// rules of tabStops, the cut font names, colour kept whole, the
// constructor's arguments through the setters; the value records and
// enumerations of the classic text API.
package {
    import vantel.display.MovieClip;
    import vantel.text.TextExtent;
    import vantel.text.TextFieldAutoSize;
    import vantel.text.TextFieldType;
    import vantel.text.TextFormat;
    import vantel.text.TextFormatAlign;
    import vantel.text.TextFormatDisplay;
    import vantel.text.TextInteractionMode;
    import vantel.text.TextLineMetrics;
    import vantel.text.TextRun;
    import vantel.text.ime.CompositionAttributeRange;

    public class Main extends MovieClip {
        private static const NAMES: Array = ["font", "size", "color", "bold", "italic", "underline", "url",
                                             "target", "align", "leftMargin", "rightMargin", "indent",
                                             "blockIndent", "leading", "bullet", "kerning", "letterSpacing",
                                             "tabStops", "display"];

        public function Main() {
            var empty: TextFormat = new TextFormat();
            var shown: Array = [];
            for each (var name: String in NAMES) shown.push(name + "=" + empty[name]);
            trace("new: " + shown.join(" "));

            var f: TextFormat = new TextFormat();
            for each (var size: Number in [12.4, 12.5, 12.6, 13.5, -2.5]) {
                f.size = size;
                trace("size " + size + " -> " + f.size);
            }
            f.size = null;
            trace("size null -> " + f.size);
            f.leftMargin = 7.6;
            f.indent = -5.5;
            f.leading = NaN;
            f.blockIndent = Infinity;
            trace("leftMargin 7.6 -> " + f.leftMargin + ", indent -5.5 -> " + f.indent + ", leading NaN -> " +
                  f.leading + ", blockIndent Infinity -> " + f.blockIndent);

            for each (var align: String in ["left", "center", "right", "justify"]) {
                f.align = align;
                trace("align " + align + " -> " + f.align);
            }
            attempt("align JUSTIFY", function (): void { f.align = "JUSTIFY"; });
            trace("align after JUSTIFY -> " + f.align);
            f.align = null;
            trace("align null -> " + f.align);

            for each (var display: String in ["inline", "none", "block", "Inline", "table"]) {
                f.display = display;
                trace("display " + display + " -> " + f.display);
            }
            attempt("display null", function (): void { f.display = null; });

            f.tabStops = [1.4, 2.6, 40];
            trace("tabStops [1.4, 2.6, 40] -> " + f.tabStops + " (" + f.tabStops.length + ")");
            f.tabStops = [];
            trace("tabStops [] -> [" + f.tabStops + "] " + (f.tabStops != null ? "present" : "absent"));
            f.tabStops = null;
            trace("tabStops null -> " + f.tabStops);
            var copy: Array = [10];
            f.tabStops = copy;
            copy[0] = 99;
            trace("tabStops kept apart from the array -> " + f.tabStops);

            var huge: Array = [];
            huge.length = 0x40000000;
            attempt("tabStops of length 0x40000000", function (): void { f.tabStops = huge; });
            trace("tabStops after the refusal -> " + f.tabStops);
            f.font = "Sans<b>";
            trace("font Sans<b> -> " + f.font);
            var long: String = "";
            for (var i: int = 0; i < 100; i++) long += String.fromCharCode(65 + i % 26);
            f.font = long;
            trace("font of 100 -> " + f.font.length + " " + (f.font == long.substr(0, 64)));
            f.font = "Tab\there";
            trace("font with a tab -> " + f.font);
            f.font = "Quote\"d back\\slash";
            trace("font with a quote -> " + f.font);
            f.font = "<";
            trace("font < -> [" + f.font + "]");

            f.color = 0x1FFFFFF;
            trace("color 0x1FFFFFF -> 0x" + Number(f.color).toString(16).toUpperCase());
            f.color = -1;
            trace("color -1 -> " + f.color);
            f.letterSpacing = 1.5;
            trace("letterSpacing 1.5 -> " + f.letterSpacing);
            f.bold = "yes";
            f.italic = 0;
            f.kerning = 1;
            f.bullet = null;
            trace("bold yes -> " + f.bold + ", italic 0 -> " + f.italic + ", kerning 1 -> " + f.kerning +
                  ", bullet null -> " + f.bullet);
            f.url = "http://example.com/";
            f.target = "_blank";
            trace("url -> " + f.url + ", target -> " + f.target);
            f.url = null;
            trace("url null -> " + f.url + ", target -> " + f.target);

            var c: TextFormat = new TextFormat("Serif", 14.6, 0xFF0000, true, false, true, "u", "t", "center",
                                               1, 2, 3, 4);
            shown = [];
            for each (name in NAMES) shown.push(name + "=" + c[name]);
            trace("constructed: " + shown.join(" "));
            attempt("constructor align middle", function (): void {
                new TextFormat(null, null, null, null, null, null, null, null, "middle");
            });
            var blank: TextFormat = new TextFormat("Mono", 12, 0x00FF00, true, false, false, "", "", "center");
            trace("constructed with empty url and target: url=[" + blank.url + "] target=[" + blank.target +
                  "] italic=" + blank.italic + " leftMargin=" + blank.leftMargin);
            attempt("constructor align start", function (): void {
                new TextFormat("Mono", 12, 0, false, false, false, null, null, "start");
            });
            var metrics: TextLineMetrics = new TextLineMetrics(1, 2, 3, 4, 5, 6);
            var run: TextRun = new TextRun(2, 5, blank);
            var extent: TextExtent = new TextExtent(1, 2, 3, 4, 5, 6);
            trace("TextLineMetrics x=" + metrics.x + " leading=" + metrics.leading + ", TextRun " + run.beginIndex +
                  ".." + run.endIndex + " " + (run.textFormat == blank) + ", TextExtent descent=" + extent.descent);
            trace("TextFormatAlign " + TextFormatAlign.START + " " + TextFormatAlign.END + ", TextFormatDisplay " +
                  TextFormatDisplay.INLINE + ", TextFieldAutoSize " + TextFieldAutoSize.CENTER + ", TextFieldType " +
                  TextFieldType.DYNAMIC + ", TextInteractionMode " + TextInteractionMode.SELECTION);
            var range: CompositionAttributeRange = new CompositionAttributeRange(1, 3, true, false);
            trace("CompositionAttributeRange " + range.relativeStart + ".." + range.relativeEnd + " " +
                  range.selected + " " + range.converted);
            var partial: TextFormat = new TextFormat(null, 10);
            trace("constructed (null, 10): font=" + partial.font + " size=" + partial.size);
        }

        private function attempt(what: String, f: Function): void {
            try {
                f();
                trace(what + ": accepted");
            } catch (e: Error) {
                trace(what + ": " + e.errorID + " " + (e is TypeError ? "TypeError" :
                                                          e is ArgumentError ? "ArgumentError" : "Error"));
            }
        }
    }
}
