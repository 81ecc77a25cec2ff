package vantel.text {
    // One entry of an advanced anti-aliasing table: the cutoffs of the
    // distance field at one font size.
    public final class CSMSettings {
        public var fontSize: Number;
        public var insideCutoff: Number;
        public var outsideCutoff: Number;

        public function CSMSettings(fontSize: Number, insideCutoff: Number, outsideCutoff: Number) {
            this.fontSize = fontSize;
            this.insideCutoff = insideCutoff;
            this.outsideCutoff = outsideCutoff;
        }
    }
}
