package vantel.text.ime {
    // One clause of an input-method composition: its span relative to the
    // composition's start, and whether it is selected and converted.
    public final class CompositionAttributeRange {
        public var relativeStart: int;
        public var relativeEnd: int;
        public var selected: Boolean;
        public var converted: Boolean;

        public function CompositionAttributeRange(relativeStart: int, relativeEnd: int, selected: Boolean,
                                                  converted: Boolean) {
            this.relativeStart = relativeStart;
            this.relativeEnd = relativeEnd;
            this.selected = selected;
            this.converted = converted;
        }
    }
}
