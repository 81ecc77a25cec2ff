// Text fields under content of version 9: an empty restriction restricts
// to nothing, a negative leading reads back as its magnitude, and
// setSelection on a field without the focus remembers the new selection.
package {
    import vantel.display.MovieClip;
    import vantel.text.TextField;
    import vantel.text.TextFormat;

    public class Main extends MovieClip {
        public function Main() {
            var t: TextField = new TextField();
            addChild(t);
            t.restrict = "";
            trace("restrict '' -> " + t.restrict);
            t.restrict = "0-9";
            trace("restrict 0-9 -> " + t.restrict);
            t.restrict = "";
            trace("restrict '' again -> " + t.restrict);
            var f: TextFormat = new TextFormat();
            f.leading = -3;
            t.defaultTextFormat = f;
            t.text = "abc";
            trace("leading " + t.getLineMetrics(0).leading);
            t.setSelection(1, 2);
            trace("selection " + t.selectionBeginIndex + "," + t.selectionEndIndex + " caret " + t.caretIndex);
        }
    }
}
