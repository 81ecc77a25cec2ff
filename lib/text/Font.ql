package vantel.text {
    // A font: one embedded in loaded content (bound to its definition on
    // first read), a registered font class, or a device font family.
    [native(cls="FontClass", instance="FontObject", gc="exact", methods="auto")]
    public class Font {
        public function Font() {
        }

        public native function get fontName(): String;
        public native function get fontStyle(): String;
        public native function get fontType(): String;
        public native function hasGlyphs(str: String): Boolean;
        public static native function enumerateFonts(enumerateDeviceFonts: Boolean = false): Array;
        public static native function registerFont(font: Class): void;
    }
}
