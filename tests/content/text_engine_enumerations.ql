// The text engine's enumeration classes: each constant's text.
package {
    import vantel.display.MovieClip;
    import vantel.text.engine.BreakOpportunity;
    import vantel.text.engine.CFFHinting;
    import vantel.text.engine.DigitCase;
    import vantel.text.engine.DigitWidth;
    import vantel.text.engine.FontLookup;
    import vantel.text.engine.FontPosture;
    import vantel.text.engine.FontWeight;
    import vantel.text.engine.JustificationStyle;
    import vantel.text.engine.Kerning;
    import vantel.text.engine.LigatureLevel;
    import vantel.text.engine.LineJustification;
    import vantel.text.engine.RenderingMode;
    import vantel.text.engine.TabAlignment;
    import vantel.text.engine.TextBaseline;
    import vantel.text.engine.TextLineCreationResult;
    import vantel.text.engine.TextLineValidity;
    import vantel.text.engine.TextRotation;
    import vantel.text.engine.TypographicCase;

    public class Main extends MovieClip {
        public function Main() {
            trace("BreakOpportunity " + [BreakOpportunity.AUTO, BreakOpportunity.ANY, BreakOpportunity.NONE, BreakOpportunity.ALL].join(","));
            trace("CFFHinting " + [CFFHinting.NONE, CFFHinting.HORIZONTAL_STEM].join(","));
            trace("DigitCase " + [DigitCase.DEFAULT, DigitCase.LINING, DigitCase.OLD_STYLE].join(","));
            trace("DigitWidth " + [DigitWidth.DEFAULT, DigitWidth.PROPORTIONAL, DigitWidth.TABULAR].join(","));
            trace("FontLookup " + [FontLookup.DEVICE, FontLookup.EMBEDDED_CFF].join(","));
            trace("FontPosture " + [FontPosture.NORMAL, FontPosture.ITALIC].join(","));
            trace("FontWeight " + [FontWeight.NORMAL, FontWeight.BOLD].join(","));
            trace("JustificationStyle " + [JustificationStyle.PUSH_IN_KINSOKU, JustificationStyle.PUSH_OUT_ONLY, JustificationStyle.PRIORITIZE_LEAST_ADJUSTMENT].join(","));
            trace("Kerning " + [Kerning.ON, Kerning.OFF, Kerning.AUTO].join(","));
            trace("LigatureLevel " + [LigatureLevel.NONE, LigatureLevel.MINIMUM, LigatureLevel.COMMON, LigatureLevel.UNCOMMON, LigatureLevel.EXOTIC].join(","));
            trace("LineJustification " + [LineJustification.UNJUSTIFIED, LineJustification.ALL_BUT_LAST, LineJustification.ALL_INCLUDING_LAST, LineJustification.ALL_BUT_MANDATORY_BREAK].join(","));
            trace("RenderingMode " + [RenderingMode.NORMAL, RenderingMode.CFF].join(","));
            trace("TabAlignment " + [TabAlignment.START, TabAlignment.CENTER, TabAlignment.END, TabAlignment.DECIMAL].join(","));
            trace("TextBaseline " + [TextBaseline.ROMAN, TextBaseline.ASCENT, TextBaseline.DESCENT, TextBaseline.IDEOGRAPHIC_TOP, TextBaseline.IDEOGRAPHIC_CENTER, TextBaseline.IDEOGRAPHIC_BOTTOM, TextBaseline.USE_DOMINANT_BASELINE].join(","));
            trace("TextLineCreationResult " + [TextLineCreationResult.SUCCESS, TextLineCreationResult.EMERGENCY, TextLineCreationResult.COMPLETE, TextLineCreationResult.INSUFFICIENT_WIDTH].join(","));
            trace("TextLineValidity " + [TextLineValidity.VALID, TextLineValidity.POSSIBLY_INVALID, TextLineValidity.INVALID, TextLineValidity.STATIC].join(","));
            trace("TextRotation " + [TextRotation.ROTATE_0, TextRotation.ROTATE_90, TextRotation.ROTATE_180, TextRotation.ROTATE_270, TextRotation.AUTO].join(","));
            trace("TypographicCase " + [TypographicCase.DEFAULT, TypographicCase.TITLE, TypographicCase.CAPS, TypographicCase.SMALL_CAPS, TypographicCase.UPPERCASE, TypographicCase.LOWERCASE, TypographicCase.CAPS_AND_SMALL_CAPS].join(","));
        }
    }
}
