// Keys typed into a focused input field: characters insert with one
// "change" each (script changes send none), Backspace deletes, the arrows
// move the caret, shift and alt with space types a no-break space, Enter
// in a full field (maxChars) changes nothing and still sends "change", and
// a keyDown listener's preventDefault stops the key. The edit queries of
// the focused field: nothing to paste on this platform, no copy or cut out
// of a password field.
package {
    import vantel.display.MovieClip;
    import vantel.events.Event;
    import vantel.events.KeyboardEvent;
    import vantel.text.TextField;

    public class Main extends MovieClip {
        private var t: TextField = new TextField();
        private var frame: int = 0;
        private var changes: int = 0;

        public function Main() {
            t.type = "input";
            t.multiline = true;
            t.maxChars = 4;
            addChild(t);
            stage.focus = t;
            t.addEventListener(Event.CHANGE, function (e: Event): void { ++changes; });
            t.addEventListener(KeyboardEvent.KEY_DOWN, function (e: KeyboardEvent): void {
                if (e.charCode == 122) e.preventDefault();
            });
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                ++frame;
                var codes: Array = [];
                for (var i: int = 0; i < t.length; ++i) codes.push(t.text.charCodeAt(i).toString(16));
                trace("frame " + frame + ": [" + codes.join(" ") + "] selection " + t.selectionBeginIndex + "," +
                      t.selectionEndIndex + " changes " + changes);
                if (frame == 8) {
                    t.setSelection(0, 2);
                    trace("can cut, copy, paste, clear: " + [t._textCanCut(), t._textCanCopy(), t._textCanPaste(),
                                                             t._textCanClear()] + " rich " + t._isRichTextEditor());
                    t.displayAsPassword = true;
                    trace("as a password: " + [t._textCanCut(), t._textCanCopy(), t._textCanPaste(),
                                               t._textCanClear()] + " rich " + t._isRichTextEditor());
                }
                if (frame == 1) {
                    t.text = "ab";
                    t.setSelection(2, 2);
                }
            });
        }
    }
}
