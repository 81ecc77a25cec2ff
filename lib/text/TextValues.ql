package vantel.text {
    // The value records that text fields hand to script: a run of one
    // format, the extent of a measured text and the metrics of a line.
    public class TextRun {
        public var beginIndex: int;
        public var endIndex: int;
        public var textFormat: TextFormat;

        public function TextRun(beginIndex: int, endIndex: int, textFormat: TextFormat) {
            this.beginIndex = beginIndex;
            this.endIndex = endIndex;
            this.textFormat = textFormat;
        }
    }

    public class TextExtent {
        public var width: Number;
        public var height: Number;
        public var textFieldWidth: Number;
        public var textFieldHeight: Number;
        public var ascent: Number;
        public var descent: Number;

        public function TextExtent(width: Number, height: Number, textFieldWidth: Number, textFieldHeight: Number,
                                   ascent: Number, descent: Number) {
            this.width = width;
            this.height = height;
            this.textFieldWidth = textFieldWidth;
            this.textFieldHeight = textFieldHeight;
            this.ascent = ascent;
            this.descent = descent;
        }
    }

    public class TextLineMetrics {
        public var x: Number;
        public var width: Number;
        public var height: Number;
        public var ascent: Number;
        public var descent: Number;
        public var leading: Number;

        public function TextLineMetrics(x: Number, width: Number, height: Number, ascent: Number, descent: Number,
                                        leading: Number) {
            this.x = x;
            this.width = width;
            this.height = height;
            this.ascent = ascent;
            this.descent = descent;
            this.leading = leading;
        }
    }
}
