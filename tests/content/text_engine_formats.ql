// The text engine's format records from script: ElementFormat and
// FontDescription (defaults, the clamps, the order of the setter checks,
// locking, clones, the compatibility questions), FontMetrics, TabStop and
// the justifiers (the spacing order, locales, clones).
package {
    import vantel.display.MovieClip;
    import vantel.text.engine.EastAsianJustifier;
    import vantel.text.engine.ElementFormat;
    import vantel.text.engine.FontDescription;
    import vantel.text.engine.FontMetrics;
    import vantel.text.engine.SpaceJustifier;
    import vantel.text.engine.TabStop;
    import vantel.text.engine.TextJustifier;
    import vantel.geom.Rectangle;
    import vantel.utils.getQualifiedClassName;

    public class Main extends MovieClip {
        private static const FORMAT_NAMES: Array = ["fontSize", "color", "alpha", "textRotation",
            "dominantBaseline", "alignmentBaseline", "baselineShift", "kerning", "trackingRight", "trackingLeft",
            "locale", "breakOpportunity", "digitCase", "digitWidth", "ligatureLevel", "typographicCase", "locked"];
        private static const DESCRIPTION_NAMES: Array = ["fontName", "fontWeight", "fontPosture", "fontLookup",
            "renderingMode", "cffHinting", "locked"];

        private static function attempt(what: String, f: Function): void {
            try {
                var result: * = f();
                trace(what + ": " + result);
            } catch (e: Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID);
            }
        }

        private static function show(what: String, o: Object, names: Array): void {
            var shown: Array = [];
            for each (var name: String in names) shown.push(name + "=" + o[name]);
            trace(what + ": " + shown.join(" "));
        }

        public function Main() {
            formats();
            descriptions();
            metrics();
            justifiers();
            tabStops();
        }

        private function formats(): void {
            var f: ElementFormat = new ElementFormat();
            show("default format", f, FORMAT_NAMES);
            show("its description", f.fontDescription, DESCRIPTION_NAMES);

            // Each value through a fresh format: what it reads back or raises.
            var cases: Array = [
                ["alpha", -0.5], ["alpha", 7], ["alpha", NaN], ["alpha", 0.25],
                ["fontSize", -1], ["fontSize", NaN], ["fontSize", 10000],
                ["trackingLeft", NaN], ["trackingRight", -3], ["baselineShift", NaN],
                ["dominantBaseline", "useDominantBaseline"], ["alignmentBaseline", "useDominantBaseline"],
                ["dominantBaseline", "ideographicCenter"], ["textRotation", "rotate90"],
                ["textRotation", "Rotate90"], ["textRotation", null], ["kerning", "auto"],
                ["ligatureLevel", "exotic"], ["ligatureLevel", "Common"], ["typographicCase", "capsAndSmallCaps"],
                ["breakOpportunity", "all"], ["digitCase", "oldStyle"], ["digitWidth", "tabular"],
                ["locale", null], ["locale", "ar-EG"], ["fontDescription", null], ["color", 0x1FF00FF]];
            for each (var c: Array in cases) {
                var g: ElementFormat = new ElementFormat();
                var name: String = c[0];
                attempt("set " + name + " " + c[1], function (): * {
                    g[name] = c[1];
                    return g[name];
                });
            }

            // Locking: every setter refuses first, before the null check.
            var locked: ElementFormat = new ElementFormat();
            locked.locked = true;
            attempt("locked color", function (): * { locked.color = 5; return locked.color; });
            attempt("locked null description", function (): * { locked.fontDescription = null; return 0; });
            attempt("locked bad rotation", function (): * { locked.textRotation = "sideways"; return 0; });
            attempt("locked again", function (): * { locked.locked = true; return 0; });
            attempt("unlock", function (): * { locked.locked = false; return 0; });

            // A description is locked by being assigned.
            var d: FontDescription = new FontDescription("DejaVu Sans");
            trace("description before: " + d.locked);
            var h: ElementFormat = new ElementFormat(d, 20);
            trace("description after: " + d.locked + " same " + (h.fontDescription == d));
            attempt("locked description fontName", function (): * { d.fontName = "x"; return 0; });
            attempt("locked description null weight", function (): * { d.fontWeight = null; return 0; });

            // The constructor stops at the first refused value, the ones
            // before it assigned.
            attempt("construct size -1", function (): * { return new ElementFormat(null, -1); });
            attempt("construct bad kerning", function (): * {
                return new ElementFormat(null, 12, 0, 1, "auto", "roman", "useDominantBaseline", 0, "maybe");
            });

            // Clones are unlocked and carry every value and a description of
            // their own.
            var src: ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans", "bold", "italic"), 31, 0xFF8800,
                0.5, "rotate270", "ascent", "descent", 2.5, "off", 1.5, -1.5, "th", "any", "lining",
                "proportional", "minimum", "title");
            src.locked = true;
            var copy: ElementFormat = src.clone();
            show("clone", copy, FORMAT_NAMES);
            show("clone's description", copy.fontDescription, DESCRIPTION_NAMES);
            trace("clone's description is another: " + (copy.fontDescription != src.fontDescription));
            copy.fontSize = 8;
            trace("clone changed " + copy.fontSize + ", source " + src.fontSize);
        }

        private function descriptions(): void {
            var d: FontDescription = new FontDescription();
            show("default description", d, DESCRIPTION_NAMES);
            var cases: Array = [
                ["renderingMode", "normal"], ["renderingMode", "NORMAL"], ["fontLookup", "embeddedCFF"],
                ["fontLookup", "embedded"], ["fontPosture", "italic"], ["fontPosture", null], ["fontWeight", "bold"],
                ["fontWeight", "heavy"], ["cffHinting", "none"], ["cffHinting", ""], ["fontName", ""],
                ["fontName", null], ["fontName", "Arial, _sans"]];
            for each (var c: Array in cases) {
                var e: FontDescription = new FontDescription();
                var name: String = c[0];
                attempt("set " + name + " " + c[1], function (): * {
                    e[name] = c[1];
                    return e[name];
                });
            }
            var locked: FontDescription = new FontDescription("DejaVu Serif", "bold");
            locked.locked = true;
            attempt("locked twice", function (): * { locked.locked = true; return 0; });
            var copy: FontDescription = locked.clone();
            show("clone of a locked description", copy, DESCRIPTION_NAMES);

            attempt("isFontCompatible empty, null weight", function (): * {
                return FontDescription.isFontCompatible("", null, null);
            });
            attempt("isFontCompatible null name", function (): * {
                return FontDescription.isFontCompatible(null, "bold", "italic");
            });
            attempt("isFontCompatible null weight", function (): * {
                return FontDescription.isFontCompatible("DejaVu Sans", null, "normal");
            });
            attempt("isFontCompatible Bold", function (): * {
                return FontDescription.isFontCompatible("DejaVu Sans", "Bold", "normal");
            });
            attempt("isFontCompatible not embedded", function (): * {
                return FontDescription.isFontCompatible("DejaVu Sans", "normal", "normal");
            });
            attempt("isDeviceFontCompatible null name", function (): * {
                return FontDescription.isDeviceFontCompatible(null, "normal", "normal");
            });
            attempt("isDeviceFontCompatible null posture", function (): * {
                return FontDescription.isDeviceFontCompatible("DejaVu Sans", "normal", null);
            });
            attempt("isDeviceFontCompatible DejaVu Sans", function (): * {
                return FontDescription.isDeviceFontCompatible("DejaVu Sans", "normal", "normal");
            });
            attempt("isDeviceFontCompatible a list", function (): * {
                return FontDescription.isDeviceFontCompatible("DejaVu Sans, DejaVu Serif", "normal", "normal");
            });
            attempt("isDeviceFontCompatible unknown", function (): * {
                return FontDescription.isDeviceFontCompatible("No Such Family", "bold", "italic");
            });
        }

        private static function metricsText(name: String, lookup: String = "device"): String {
            var m: FontMetrics = new ElementFormat(new FontDescription(name, "normal", "normal", lookup), 20)
                .getFontMetrics();
            return [m.emBox, m.strikethroughOffset, m.underlineOffset, m.subscriptScale, m.lineGap].join(" ");
        }

        private function metrics(): void {
            // Names are tried in turn, trimmed of spaces; none resolving gives
            // the engine's default face.
            var dejavu: String = metricsText("DejaVu Sans");
            trace("a list resolves as its first known name: " + (metricsText("No Such, , DejaVu Sans ") == dejavu));
            var fallback: String = metricsText("No Such Family");
            trace("an unknown name gives the default face: " + (fallback != dejavu) + " " +
                (metricsText("No Such Family", "embeddedCFF") == fallback) + " " + (metricsText("") == fallback));
            var m: FontMetrics = new FontMetrics(new Rectangle(1, 2, 3, 4), 1, 2, 3, 4, 5, 6, 7, 8);
            trace("nine arguments: " + m.emBox + " " + [m.strikethroughOffset, m.strikethroughThickness,
                m.underlineOffset, m.underlineThickness, m.subscriptOffset, m.subscriptScale, m.superscriptOffset,
                m.superscriptScale, m.lineGap].join(","));
        }

        private function justifiers(): void {
            attempt("new TextJustifier", function (): * { return new TextJustifier("en", "unjustified"); });
            var s: SpaceJustifier = new SpaceJustifier();
            trace("space default: " + [s.locale, s.lineJustification, s.letterSpacing, s.minimumSpacing,
                s.optimumSpacing, s.maximumSpacing].join(","));
            var e: EastAsianJustifier = new EastAsianJustifier();
            trace("east asian default: " + [e.locale, e.lineJustification, e.justificationStyle,
                e.composeTrailingIdeographicSpaces].join(","));

            // Spacing orders from the initial 0.5, 1.0, 1.5.
            var spacing: Array = [
                [["minimumSpacing", 1.2]], [["maximumSpacing", 0.9]], [["optimumSpacing", 1.5]],
                [["minimumSpacing", -0.1]], [["maximumSpacing", 9], ["optimumSpacing", 5], ["minimumSpacing", 4]],
                [["minimumSpacing", 4], ["optimumSpacing", 5], ["maximumSpacing", 9]], [["minimumSpacing", NaN]],
                [["optimumSpacing", NaN], ["minimumSpacing", 7], ["maximumSpacing", 0]]];
            for each (var steps: Array in spacing) {
                var j: SpaceJustifier = new SpaceJustifier();
                var said: Array = [];
                for each (var step: Array in steps) said.push(step[0] + "=" + step[1]);
                attempt(said.join(" "), function (): * {
                    for each (var st: Array in steps) j[st[0]] = st[1];
                    return [j.minimumSpacing, j.optimumSpacing, j.maximumSpacing].join(",");
                });
            }

            attempt("locale e", function (): * { return new SpaceJustifier("e").locale; });
            attempt("locale en", function (): * { return new SpaceJustifier("en").locale; });
            attempt("locale null", function (): * { return new SpaceJustifier(null).locale; });
            attempt("allButLast", function (): * { return new SpaceJustifier("en", "allButLast").lineJustification; });
            attempt("AllButLast", function (): * { return new SpaceJustifier("en", "AllButLast").lineJustification; });
            attempt("null line justification", function (): * { return new SpaceJustifier("en", null); });
            attempt("style pushOutOnly", function (): * {
                return new EastAsianJustifier("ja", "allButLast", "pushOutOnly").justificationStyle;
            });
            attempt("style null", function (): * { return new EastAsianJustifier("ja", "allButLast", null); });

            for each (var locale: String in ["ja-JP", "zh", "ko-KR", "JA", "en", "e", null]) {
                attempt("for locale " + locale, function (): * {
                    var k: TextJustifier = TextJustifier.getJustifierForLocale(locale);
                    var es: EastAsianJustifier = k as EastAsianJustifier;
                    var sp: SpaceJustifier = k as SpaceJustifier;
                    return (es ? "EastAsianJustifier " + [k.locale, k.lineJustification, es.justificationStyle]
                               : "SpaceJustifier " + [k.locale, k.lineJustification, sp.letterSpacing]).toString();
                });
            }

            var sc: SpaceJustifier = new SpaceJustifier("th", "allIncludingLast", true);
            sc.maximumSpacing = 3;
            sc.optimumSpacing = 2;
            sc.minimumSpacing = 1.25;
            var scc: SpaceJustifier = sc.clone() as SpaceJustifier;
            trace("space clone: " + [scc != sc, scc.locale, scc.lineJustification, scc.letterSpacing,
                scc.minimumSpacing, scc.optimumSpacing, scc.maximumSpacing].join(","));
            var ec: EastAsianJustifier = new EastAsianJustifier("zh-CN", "allButMandatoryBreak",
                "prioritizeLeastAdjustment");
            ec.composeTrailingIdeographicSpaces = true;
            var ecc: EastAsianJustifier = ec.clone() as EastAsianJustifier;
            trace("east asian clone: " + [ecc != ec, ecc.locale, ecc.lineJustification, ecc.justificationStyle,
                ecc.composeTrailingIdeographicSpaces].join(","));
            var own: OwnJustifier = new OwnJustifier();
            trace("own justifier: " + own.locale + " " + own.lineJustification + " clone " + own.clone());
        }

        private function tabStops(): void {
            var t: TabStop = new TabStop();
            trace("tab default: [" + [t.alignment, t.position, t.decimalAlignmentToken].join(",") + "]");
            attempt("position -0.5", function (): * { t.position = -0.5; return t.position; });
            attempt("position 0", function (): * { t.position = 0; return t.position; });
            attempt("position NaN", function (): * { t.position = NaN; return t.position; });
            attempt("alignment decimal", function (): * { t.alignment = "decimal"; return t.alignment; });
            attempt("alignment Decimal", function (): * { t.alignment = "Decimal"; return t.alignment; });
            attempt("alignment null", function (): * { t.alignment = null; return t.alignment; });
            attempt("token null", function (): * { t.decimalAlignmentToken = null; return 0; });
            attempt("token long", function (): * { t.decimalAlignmentToken = ".,;"; return t.decimalAlignmentToken; });
            attempt("construct", function (): * {
                var u: TabStop = new TabStop("end", 96.5, ",");
                return [u.alignment, u.position, u.decimalAlignmentToken].join(",");
            });
        }
    }
}

import vantel.text.engine.TextJustifier;

class OwnJustifier extends TextJustifier {
    public function OwnJustifier() {
        super("fr", "allButLast");
    }
}
