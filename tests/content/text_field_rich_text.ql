// The rich-text exchange format of text fields: getXMLText and
// copyRichText write one "textformat" element per run with the run's
// format as attributes and its characters between brackets; insertXMLText
// and pasteRichText read it back, refusing other versions, deleting the
// range when no run is given and pasting within maxChars.
package {
    import vantel.display.MovieClip;
    import vantel.text.TextField;
    import vantel.text.TextFormat;

    public class Main extends MovieClip {
        private static function tryIt(name: String, f: Function): void {
            try {
                trace(name + ": " + f());
            } catch (e: Error) {
                trace(name + ": " + e.errorID + " " + e.name);
            }
        }

        // Each XML text on one line, prefixed for the check that reads it.
        private static function xmlOut(name: String, text: String): void {
            trace(name + ": " + text.split("\n").join(""));
        }

        public function Main() {
            var t: TextField = new TextField();
            t.htmlText = "plain <b>bold</b> &lt;tail&gt; & more";
            xmlOut("xml whole", t.getXMLText());
            xmlOut("xml empty range", t.getXMLText(3, 3));
            t.setSelection(6, 10);
            xmlOut("copyRichText", t.copyRichText());

            // Spaces at both ends survive the round trip.
            var spaced: TextField = new TextField();
            spaced.text = "  two spaces  ";
            var copy: TextField = new TextField();
            copy.insertXMLText(0, 0, spaced.getXMLText());
            trace("spaces kept: [" + copy.text + "] " + (copy.text == spaced.text));

            // A run's format comes with it.
            var target: TextField = new TextField();
            target.text = "xy";
            target.insertXMLText(1, 1, t.getXMLText(6, 10));
            trace("inserted: " + target.text + " bold at 1 " + target.getTextFormat(1).bold + " at 0 " +
                  target.getTextFormat(0).bold);

            // Version "2": 2138, and pasteRichText answers false changing nothing.
            var v2: String = '<vantelrichtext version="2"><textformat>(zz)</textformat></vantelrichtext>';
            tryIt("insertXMLText version 2", function (): String { target.insertXMLText(0, 0, v2); return target.text; });
            tryIt("pasteRichText version 2", function (): String { return target.pasteRichText(v2) + " " + target.text; });
            tryIt("pasteRichText malformed", function (): String { return target.pasteRichText("<a") + " " + target.text; });
            tryIt("pasteRichText null", function (): String { return target.pasteRichText(null) + " " + target.text; });
            tryIt("pasteRichText unknown attribute", function (): String {
                return target.pasteRichText('<vantelrichtext version="1"><textformat colour="1">(q)</textformat></vantelrichtext>') +
                       " " + target.text;
            });

            // No "textformat" deletes the range.
            var del: TextField = new TextField();
            del.text = "abcdef";
            del.insertXMLText(1, 4, '<vantelrichtext version="1"/>');
            trace("no runs deletes: " + del.text);
            // Swapped indices replace the same range.
            del.text = "abcdef";
            del.insertXMLText(4, 1, '<vantelrichtext version="1"><textformat>(Z)</textformat></vantelrichtext>');
            trace("swapped (4, 1): " + del.text);

            // "TRUE" is not bold.
            del.text = "";
            del.insertXMLText(0, 0, '<vantelrichtext version="1"><textformat bold="TRUE">(B)</textformat>' +
                              '<textformat bold="true">(C)</textformat></vantelrichtext>');
            trace("TRUE and true: " + del.text + " " + del.getTextFormat(0).bold + " " + del.getTextFormat(1).bold);

            // maxChars 10: 8 characters take 2 of a 5-character run; a full
            // field takes nothing and answers true.
            var limited: TextField = new TextField();
            limited.maxChars = 10;
            limited.text = "12345678";
            limited.setSelection(8, 8);
            var five: String = '<vantelrichtext version="1"><textformat>(abcde)</textformat></vantelrichtext>';
            trace("paste into 8 of 10: " + limited.pasteRichText(five) + " " + limited.text + " selection " +
                  limited.selectionBeginIndex + "," + limited.selectionEndIndex);
            trace("paste into a full field: " + limited.pasteRichText(five) + " " + limited.text);
            // Inserting without pasting ignores maxChars.
            limited.insertXMLText(0, 0, five);
            trace("insertXMLText ignores maxChars: " + limited.text);

            // appendText on an empty field equals setting text.
            var a: TextField = new TextField();
            var b: TextField = new TextField();
            a.appendText("same\rtext");
            b.text = "same\rtext";
            trace("appendText on empty equals text: " + (a.text == b.text) + " " + (a.htmlText == b.htmlText));

            // selectedText.
            limited.setSelection(2, 5);
            trace("selectedText: " + limited.selectedText);
        }
    }
}
