// Fonts of the content file (text_fonts.json) from script: bound on first
// read through their classes, glyph coverage, the enumeration of the
// file's fonts, the registries and the device families, registration, and
// an installed family's own bold face.
package {
    import vantel.display.MovieClip;
    import vantel.text.Font;
    import vantel.text.TextField;
    import vantel.text.TextFormat;

    public class Main extends MovieClip {
        public function Main() {
            stop();
            describe("embedded", new DejaVuFont());
            var embedded: Font = new DejaVuFont();
            trace("hasGlyphs empty " + embedded.hasGlyphs("") + ", Hello " + embedded.hasGlyphs("Hello") +
                  ", Hz " + embedded.hasGlyphs("Hz"));
            var compact: Font = new CompactFont();
            describe("compact", compact);
            trace("compact hasGlyphs empty " + compact.hasGlyphs("") + ", Az " + compact.hasGlyphs("Az") +
                  ", private use " + compact.hasGlyphs("A\uE0FF"));
            describe("without data", new NoDataFont());
            trace("without data hasGlyphs empty " + new NoDataFont().hasGlyphs(""));
            describe("form 1 without information", new NoInfoFont());
            var info: Font = new InfoFont();
            describe("form 1 with information", info);
            trace("form 1 hasGlyphs xyz " + info.hasGlyphs("xyz") + ", xw " + info.hasGlyphs("xw"));
            var unbound: Font = new Font();
            describe("plain", unbound);
            trace("plain hasGlyphs empty " + unbound.hasGlyphs(""));
            try {
                embedded.hasGlyphs(null);
            } catch (e: Error) {
                trace("null string: " + e.errorID + " " + e.message);
            }

            list("before registering", Font.enumerateFonts());
            // Fonts of the enumeration are found again by their keys.
            var listed: Array = Font.enumerateFonts();
            trace("listed " + listed[0].fontName + " hasGlyphs Hello " + listed[0].hasGlyphs("Hello") + ", Hz " +
                  listed[0].hasGlyphs("Hz"));
            Font.registerFont(SecondFirst);
            Font.registerFont(SecondAgain);
            Font.registerFont(CompactFont);
            list("registered", Font.enumerateFonts(false));
            for each (var c: Class in [NoInfoFont, NotAFont, null]) {
                try {
                    Font.registerFont(c);
                    trace("registered " + c);
                } catch (e: Error) {
                    trace("registerFont: " + e.errorID + " " + e.message);
                }
            }

            var all: Array = Font.enumerateFonts(true);
            var devices: Array = [];
            for each (var f: Font in all)
                if (f.fontType == "device") devices.push(f);
            var dotted: int = 0, regular: int = 0;
            var hasDejaVu: Boolean = false, hasNoto: Boolean = false;
            for each (var d: Font in devices) {
                if (d.fontName.charAt(0) == ".") dotted++;
                if (d.fontStyle == "regular") regular++;
                if (d.fontName == "DejaVu Sans") hasDejaVu = true;
                if (d.fontName == "Noto Sans") hasNoto = true;
            }
            trace("device families listed " + (devices.length > 0) + ", all regular " + (regular == devices.length) +
                  ", DejaVu Sans " + hasDejaVu + ", Noto Sans " + hasNoto + ", starting with a dot " + dotted +
                  ", after the content's " + (all.length - devices.length));

            // DejaVu Sans in bold is set in its bold face, whose letters are
            // wider than the regular face's (synthetic bold keeps their width).
            var widths: Array = [];
            for each (var bold: Boolean in [false, true]) {
                var field: TextField = new TextField();
                field.defaultTextFormat = new TextFormat("DejaVu Sans", 40, 0, bold);
                field.text = "Wide words";
                widths.push(field.textWidth);
            }
            trace("DejaVu Sans regular " + widths[0] + ", bold " + widths[1]);
        }

        private function describe(what: String, font: Font): void {
            trace(what + ": " + font.fontName + " | " + font.fontStyle + " | " + font.fontType);
        }

        private function list(what: String, fonts: Array): void {
            trace(what + ": " + fonts.length);
            for each (var f: Font in fonts)
                trace("  " + f.fontName + " | " + f.fontStyle + " | " + f.fontType + (f is SecondAgain ? " (SecondAgain)" : "") +
                      (f is SecondFirst ? " (SecondFirst)" : "") + (f is CompactFont ? " (CompactFont)" : ""));
        }
    }
}

package {
    import vantel.text.Font;
    public class DejaVuFont extends Font {
    }
}

package {
    import vantel.text.Font;
    public class SecondFirst extends Font {
    }
}

package {
    import vantel.text.Font;
    public class SecondAgain extends Font {
    }
}

package {
    import vantel.text.Font;
    public class NoInfoFont extends Font {
    }
}

package {
    import vantel.text.Font;
    public class CompactFont extends Font {
    }
}

package {
    import vantel.text.Font;
    public class NoDataFont extends Font {
    }
}

package {
    import vantel.text.Font;
    public class InfoFont extends Font {
    }
}

package {
    import vantel.text.Font;
    public class NotAFont extends Font {
    }
}
