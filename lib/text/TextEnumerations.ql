package vantel.text {
    // The names of the classic text API's settings.
    public final class AntiAliasType {
        public static const NORMAL: String = "normal";
        public static const ADVANCED: String = "advanced";

        public function AntiAliasType() {
        }
    }

    public final class FontStyle {
        public static const REGULAR: String = "regular";
        public static const BOLD: String = "bold";
        public static const ITALIC: String = "italic";
        public static const BOLD_ITALIC: String = "boldItalic";

        public function FontStyle() {
        }
    }

    public final class FontType {
        public static const EMBEDDED: String = "embedded";
        public static const EMBEDDED_CFF: String = "embeddedCFF";
        public static const DEVICE: String = "device";

        public function FontType() {
        }
    }

    public final class GridFitType {
        public static const NONE: String = "none";
        public static const PIXEL: String = "pixel";
        public static const SUBPIXEL: String = "subpixel";

        public function GridFitType() {
        }
    }

    public final class TextColorType {
        public static const DARK_COLOR: String = "dark";
        public static const LIGHT_COLOR: String = "light";

        public function TextColorType() {
        }
    }

    public final class TextDisplayMode {
        public static const LCD: String = "lcd";
        public static const CRT: String = "crt";
        public static const DEFAULT: String = "default";

        public function TextDisplayMode() {
        }
    }
}
