// Point, line and character queries of a field whose font is embedded
// (whole pixels: its glyphs come from the file), alwaysShowSelection on a
// field without the focus, and isFontCompatible against the file's fonts:
// a font drawn from outlines is compatible, a compact font (which has a
// font-engine face) is not, nor is a style the file lacks.
package {
    import vantel.display.MovieClip;
    import vantel.geom.Rectangle;
    import vantel.text.TextField;
    import vantel.text.TextFormat;
    import vantel.text.TextLineMetrics;

    public class Main extends MovieClip {
        private static function box(r: Rectangle): String {
            return r == null ? "null" : "(" + r.x + ", " + r.y + ", " + r.width + ", " + r.height + ")";
        }

        public function Main() {
            var t: TextField = new TextField();
            var f: TextFormat = new TextFormat();
            f.font = "Outlined";
            f.size = 20;
            t.defaultTextFormat = f;
            t.embedFonts = true;
            t.multiline = true;
            t.width = 200;
            t.text = "abcd\refgh";
            addChild(t);
            trace("lines " + t.numLines + " textWidth > 0 " + (t.textWidth > 0) + " textHeight > 0 " + (t.textHeight > 0));
            var first: Rectangle = t.getCharBoundaries(0);
            var second: Rectangle = t.getCharBoundaries(1);
            var below: Rectangle = t.getCharBoundaries(5);
            trace("boxes: first " + box(first) + " next starts where it ends " + (second.x == first.x + first.width) +
                  " second line below " + (below.y >= first.y + first.height) + " out of range " +
                  box(t.getCharBoundaries(99)));
            var m: TextLineMetrics = t.getLineMetrics(0);
            trace("metrics: height = ascent + descent + leading " + (m.height == m.ascent + m.descent + m.leading) +
                  " width > 0 " + (m.width > 0));
            var x: Number = second.x + second.width / 2, y: Number = second.y + second.height / 2;
            trace("at the second box's middle: char " + t.getCharIndexAtPoint(x, y) + " line " +
                  t.getLineIndexAtPoint(x, y) + "; on the second line: line " +
                  t.getLineIndexAtPoint(x, below.y + below.height / 2) + "; outside: " +
                  t.getCharIndexAtPoint(500, 500) + " " + t.getLineIndexAtPoint(500, 500) + " nearest " +
                  t.getCharIndexNearestPoint(500, 5));
            var empty: TextField = new TextField();
            trace("empty field: nearest " + empty.getCharIndexNearestPoint(10, 10) + " at point " +
                  empty.getCharIndexAtPoint(10, 10));

            // Without the focus the shown selection goes when
            // alwaysShowSelection is off and comes back when it is on.
            t.setSelection(1, 3);
            t.alwaysShowSelection = true;
            trace("alwaysShowSelection on: " + t.alwaysShowSelection + " selection " + t.selectionBeginIndex + "," +
                  t.selectionEndIndex);
            t.alwaysShowSelection = false;
            trace("alwaysShowSelection off: selection " + t.selectionBeginIndex + "," + t.selectionEndIndex);

            trace("isFontCompatible: Outlined " + TextField.isFontCompatible("Outlined", null) + ", bold " +
                  TextField.isFontCompatible("Outlined", "bold") + ", italic " +
                  TextField.isFontCompatible("Outlined", "italic") + ", Compact " +
                  TextField.isFontCompatible("Compact", "regular") + ", missing " +
                  TextField.isFontCompatible("Missing", null));
        }
    }
}
