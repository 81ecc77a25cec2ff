package {
    import vantel.display.MovieClip;
    import vantel.text.TextField;

    // A focused input field of 2,000 word-wrapped lines for the typing
    // benchmark.
    public class Main extends MovieClip {
        public function Main() {
            var t: TextField = new TextField();
            t.type = "input";
            t.multiline = true;
            t.wordWrap = true;
            t.width = 400;
            t.height = 300;
            var lines: Array = [];
            for (var i: int = 0; i < 2000; ++i) lines.push("line " + i + " of the words that fill a field");
            t.text = lines.join("\r");
            addChild(t);
            // Focusing selects the whole text: the caret goes to the end
            // after it.
            stage.focus = t;
            t.setSelection(t.length, t.length);
        }
    }
}
