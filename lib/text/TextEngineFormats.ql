package vantel.text.engine {
    import vantel.geom.Rectangle;
    import vantel.utils.getQualifiedClassName;

    // The font a format names. A description assigned to a format is locked
    // from then on; a clone is a new, unlocked description.
    [native(cls="FontDescriptionClass", instance="FontDescriptionObject", methods="auto")]
    public final class FontDescription {
        public function FontDescription(fontName: String = "_serif", fontWeight: String = "normal",
                                        fontPosture: String = "normal", fontLookup: String = "device",
                                        renderingMode: String = "cff", cffHinting: String = "horizontalStem") {
            this.fontName = fontName;
            this.fontWeight = fontWeight;
            this.fontPosture = fontPosture;
            this.fontLookup = fontLookup;
            this.renderingMode = renderingMode;
            this.cffHinting = cffHinting;
        }

        public native function get renderingMode(): String;
        public native function set renderingMode(value: String): void;
        public native function get fontLookup(): String;
        public native function set fontLookup(value: String): void;
        public native function get fontName(): String;
        public native function set fontName(value: String): void;
        public native function get fontPosture(): String;
        public native function set fontPosture(value: String): void;
        public native function get fontWeight(): String;
        public native function set fontWeight(value: String): void;
        public native function get cffHinting(): String;
        public native function set cffHinting(value: String): void;
        public native function get locked(): Boolean;
        public native function set locked(value: Boolean): void;

        public static native function isFontCompatible(fontName: String, fontWeight: String,
                                                       fontPosture: String): Boolean;
        public static native function isDeviceFontCompatible(fontName: String, fontWeight: String,
                                                             fontPosture: String): Boolean;

        public function clone(): FontDescription {
            return new FontDescription(fontName, fontWeight, fontPosture, fontLookup, renderingMode, cffHinting);
        }
    }

    // The character format of a content element; locked once an element
    // carries it.
    [native(cls="ElementFormatClass", instance="ElementFormatObject", methods="auto")]
    public final class ElementFormat {
        public function ElementFormat(fontDescription: FontDescription = null, fontSize: Number = 12,
                                      color: uint = 0, alpha: Number = 1, textRotation: String = "auto",
                                      dominantBaseline: String = "roman",
                                      alignmentBaseline: String = "useDominantBaseline",
                                      baselineShift: Number = 0, kerning: String = "on",
                                      trackingRight: Number = 0, trackingLeft: Number = 0,
                                      locale: String = "en", breakOpportunity: String = "auto",
                                      digitCase: String = "default", digitWidth: String = "default",
                                      ligatureLevel: String = "common", typographicCase: String = "default") {
            if (fontDescription == null) fontDescription = new FontDescription();
            this.fontDescription = fontDescription;
            this.fontSize = fontSize;
            this.color = color;
            this.alpha = alpha;
            this.textRotation = textRotation;
            this.dominantBaseline = dominantBaseline;
            this.alignmentBaseline = alignmentBaseline;
            this.baselineShift = baselineShift;
            this.kerning = kerning;
            this.trackingRight = trackingRight;
            this.trackingLeft = trackingLeft;
            this.locale = locale;
            this.breakOpportunity = breakOpportunity;
            this.digitCase = digitCase;
            this.digitWidth = digitWidth;
            this.ligatureLevel = ligatureLevel;
            this.typographicCase = typographicCase;
        }

        public native function get alignmentBaseline(): String;
        public native function set alignmentBaseline(value: String): void;
        public native function get alpha(): Number;
        public native function set alpha(value: Number): void;
        public native function get baselineShift(): Number;
        public native function set baselineShift(value: Number): void;
        public native function get breakOpportunity(): String;
        public native function set breakOpportunity(value: String): void;
        public native function get color(): uint;
        public native function set color(value: uint): void;
        public native function get dominantBaseline(): String;
        public native function set dominantBaseline(value: String): void;
        public native function get fontDescription(): FontDescription;
        public native function set fontDescription(value: FontDescription): void;
        public native function get digitCase(): String;
        public native function set digitCase(value: String): void;
        public native function get digitWidth(): String;
        public native function set digitWidth(value: String): void;
        public native function get ligatureLevel(): String;
        public native function set ligatureLevel(value: String): void;
        public native function get fontSize(): Number;
        public native function set fontSize(value: Number): void;
        public native function get kerning(): String;
        public native function set kerning(value: String): void;
        public native function get locale(): String;
        public native function set locale(value: String): void;
        public native function get textRotation(): String;
        public native function set textRotation(value: String): void;
        public native function get trackingRight(): Number;
        public native function set trackingRight(value: Number): void;
        public native function get trackingLeft(): Number;
        public native function set trackingLeft(value: Number): void;
        public native function get typographicCase(): String;
        public native function set typographicCase(value: String): void;
        public native function get locked(): Boolean;
        public native function set locked(value: Boolean): void;
        public native function getFontMetrics(): FontMetrics;

        // An unlocked copy with a copy of the description of its own.
        public function clone(): ElementFormat {
            var description: FontDescription = fontDescription != null ? fontDescription.clone() : null;
            return new ElementFormat(description, fontSize, color, alpha, textRotation, dominantBaseline,
                                     alignmentBaseline, baselineShift, kerning, trackingRight, trackingLeft,
                                     locale, breakOpportunity, digitCase, digitWidth, ligatureLevel,
                                     typographicCase);
        }
    }

    // The metrics of a format's font at its size, as its getFontMetrics
    // answers them; the sub- and superscript values are fractions of the em.
    public final class FontMetrics {
        public var emBox: Rectangle;
        public var strikethroughOffset: Number;
        public var strikethroughThickness: Number;
        public var underlineOffset: Number;
        public var underlineThickness: Number;
        public var subscriptOffset: Number;
        public var subscriptScale: Number;
        public var superscriptOffset: Number;
        public var superscriptScale: Number;
        public var lineGap: Number;

        public function FontMetrics(emBox: Rectangle, strikethroughOffset: Number, strikethroughThickness: Number,
                                    underlineOffset: Number, underlineThickness: Number, subscriptOffset: Number,
                                    subscriptScale: Number, superscriptOffset: Number, superscriptScale: Number,
                                    lineGap: Number = 0) {
            this.emBox = emBox;
            this.strikethroughOffset = strikethroughOffset;
            this.strikethroughThickness = strikethroughThickness;
            this.underlineOffset = underlineOffset;
            this.underlineThickness = underlineThickness;
            this.subscriptOffset = subscriptOffset;
            this.subscriptScale = subscriptScale;
            this.superscriptOffset = superscriptOffset;
            this.superscriptScale = superscriptScale;
            this.lineGap = lineGap;
        }
    }

    [native(cls="TabStopClass", instance="TabStopObject", methods="auto")]
    public final class TabStop {
        public function TabStop(alignment: String = "start", position: Number = 0,
                                decimalAlignmentToken: String = "") {
            this.alignment = alignment;
            this.position = position;
            this.decimalAlignmentToken = decimalAlignmentToken;
        }

        public native function get alignment(): String;
        public native function set alignment(value: String): void;
        public native function get position(): Number;
        public native function set position(value: Number): void;
        public native function get decimalAlignmentToken(): String;
        public native function set decimalAlignmentToken(value: String): void;
    }

    // How a block justifies its lines; only its two subclasses are made.
    [native(cls="TextJustifierClass", instance="TextJustifierObject", methods="auto")]
    public class TextJustifier {
        public function TextJustifier(locale: String, lineJustification: String) {
            super();
            if (getQualifiedClassName(this) == "vantel.text.engine::TextJustifier")
                Error.throwError(ArgumentError, 2012, "TextJustifier");
            setLocale(locale);
            this.lineJustification = lineJustification;
        }

        public native function get locale(): String;
        private native function setLocale(value: String): void;
        public native function get lineJustification(): String;
        public native function set lineJustification(value: String): void;

        public function clone(): TextJustifier {
            return null;
        }

        public static function getJustifierForLocale(locale: String): TextJustifier {
            if (locale == null || locale.length < 2) Error.throwError(ArgumentError, 2004);
            var language: String = locale.substr(0, 2);
            if (language == "zh" || language == "ja" || language == "ko") return new EastAsianJustifier(locale);
            return new SpaceJustifier(locale);
        }
    }

    [native(cls="SpaceJustifierClass", instance="SpaceJustifierObject", methods="auto")]
    public final class SpaceJustifier extends TextJustifier {
        public function SpaceJustifier(locale: String = "en", lineJustification: String = "unjustified",
                                       letterSpacing: Boolean = false) {
            super(locale, lineJustification);
            this.letterSpacing = letterSpacing;
        }

        public native function get letterSpacing(): Boolean;
        public native function set letterSpacing(value: Boolean): void;
        public native function get minimumSpacing(): Number;
        public native function set minimumSpacing(value: Number): void;
        public native function get optimumSpacing(): Number;
        public native function set optimumSpacing(value: Number): void;
        public native function get maximumSpacing(): Number;
        public native function set maximumSpacing(value: Number): void;
        private native function cloneSpacing(source: SpaceJustifier): void;

        override public function clone(): TextJustifier {
            var copy: SpaceJustifier = new SpaceJustifier(locale, lineJustification, letterSpacing);
            copy.cloneSpacing(this);
            return copy;
        }
    }

    [native(cls="EastAsianJustifierClass", instance="EastAsianJustifierObject", methods="auto")]
    public final class EastAsianJustifier extends TextJustifier {
        public function EastAsianJustifier(locale: String = "ja", lineJustification: String = "allButLast",
                                           justificationStyle: String = "pushInKinsoku") {
            super(locale, lineJustification);
            this.justificationStyle = justificationStyle;
        }

        public native function get justificationStyle(): String;
        public native function set justificationStyle(value: String): void;
        public native function get composeTrailingIdeographicSpaces(): Boolean;
        public native function set composeTrailingIdeographicSpaces(value: Boolean): void;

        override public function clone(): TextJustifier {
            var copy: EastAsianJustifier = new EastAsianJustifier(locale, lineJustification, justificationStyle);
            copy.composeTrailingIdeographicSpaces = composeTrailingIdeographicSpaces;
            return copy;
        }
    }
}
