package {
    import vantel.display.MovieClip;
    import vantel.events.Event;
    import vantel.text.engine.ElementFormat;
    import vantel.text.engine.FontDescription;
    import vantel.text.engine.TextBlock;
    import vantel.text.engine.TextElement;
    import vantel.text.engine.TextLine;

    // Every frame a text block gets its 10,000 characters again (the
    // paragraph is built and analysed anew) and breaks them into 400-pixel
    // lines. The text is the benchmark's: the same words picked by the same
    // generator.
    public class Main extends MovieClip {
        private static const WORDS: Array = ["The", "office", "quick", "brown", "fox", "jumps", "over", "the",
            "lazy", "dogs,", "Sphinx", "of", "black", "quartz", "judge", "my", "vow.", "Waltz", "nymph"];
        private var text: String;
        private var format: ElementFormat;
        private var block: TextBlock = new TextBlock();
        private var frames: int = 0;

        public function Main() {
            var seed: Number = 206;
            var parts: Array = [];
            var length: int = 0;
            while (length < 10000) {
                seed = (seed * 16807) % 2147483647;
                var word: String = WORDS[int(seed % WORDS.length)];
                parts.push(word);
                length += word.length + 1;
            }
            text = (parts.join(" ") + " ").substr(0, 10000);
            format = new ElementFormat(new FontDescription("DejaVu Sans"), 12);
            addEventListener(Event.ENTER_FRAME, breakLines);
        }

        private function breakLines(e: Event): void {
            block.content = new TextElement(text, format);
            var count: int = 0;
            for (var line: TextLine = block.createTextLine(null, 400); line != null;
                 line = block.createTextLine(line, 400))
                count++;
            if (frames++ == 0) trace("lines " + count + " of " + text.length + " characters");
        }
    }
}
