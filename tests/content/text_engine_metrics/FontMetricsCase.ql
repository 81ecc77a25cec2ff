// Traces getFontMetrics of 20-pixel formats, one line a face:
// "metrics NAME LOOKUP x y width height strikeOffset strikeThickness
// underlineOffset underlineThickness subOffset subScale superOffset
// superScale lineGap".
package {
    import vantel.display.MovieClip;
    import vantel.text.engine.ElementFormat;
    import vantel.text.engine.FontDescription;
    import vantel.text.engine.FontMetrics;

    public class Main extends MovieClip {
        public function Main() {
            show("DejaVu Sans", "device");
            show("FreeSans", "embeddedCFF");
            trace("compatible FreeSans " + FontDescription.isFontCompatible("FreeSans", "normal", "normal"));
        }

        private function show(name: String, lookup: String): void {
            var f: ElementFormat = new ElementFormat(new FontDescription(name, "normal", "normal", lookup), 20);
            var m: FontMetrics = f.getFontMetrics();
            trace("metrics " + name.split(" ").join("_") + " " + lookup + " " + [m.emBox.x, m.emBox.y,
                m.emBox.width, m.emBox.height, m.strikethroughOffset, m.strikethroughThickness, m.underlineOffset,
                m.underlineThickness, m.subscriptOffset, m.subscriptScale, m.superscriptOffset, m.superscriptScale,
                m.lineGap].join(" "));
        }
    }
}
