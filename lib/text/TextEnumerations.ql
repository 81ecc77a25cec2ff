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

    public final class TextFieldAutoSize {
        public static const NONE: String = "none";
        public static const LEFT: String = "left";
        public static const CENTER: String = "center";
        public static const RIGHT: String = "right";

        public function TextFieldAutoSize() {
        }
    }

    public final class TextFieldType {
        public static const INPUT: String = "input";
        public static const DYNAMIC: String = "dynamic";

        public function TextFieldType() {
        }
    }

    public final class TextFormatAlign {
        public static const LEFT: String = "left";
        public static const CENTER: String = "center";
        public static const RIGHT: String = "right";
        public static const JUSTIFY: String = "justify";
        public static const START: String = "start";
        public static const END: String = "end";

        public function TextFormatAlign() {
        }
    }

    public final class TextFormatDisplay {
        public static const INLINE: String = "inline";
        public static const BLOCK: String = "block";

        public function TextFormatDisplay() {
        }
    }

    public final class TextInteractionMode {
        public static const NORMAL: String = "normal";
        public static const SELECTION: String = "selection";

        public function TextInteractionMode() {
        }
    }
}
