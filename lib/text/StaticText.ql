package vantel.text {
    import vantel.display.DisplayObject;

    // A static text element placed by the timeline; script cannot make one.
    [native(cls="StaticTextClass", instance="StaticTextObject", gc="exact", methods="auto")]
    public final class StaticText extends DisplayObject {
        public function StaticText() {
            super();
        }

        public native function get text(): String;
    }
}
