// Text lines on the stage for the text block oracles: one line of 24-pixel
// DejaVu Sans (a device font) with its baseline at the font's ascent below
// (10, 10), a paragraph broken into 150-pixel lines below it, the same line
// in the embedded FreeSans below (10, 150) and in DejaVu Sans embedded as
// "DejaVu Embedded" below (10, 200), the FreeSans line turned a quarter
// clockwise about (370, 50), two lines of "HHH" in each font
// with their baselines half a pixel below a row, a line in the italic of a
// device family that has none (Heiti J) below (10, 262) and turned a
// quarter clockwise about (330, 240), the FreeSans line turned by its
// block's line rotation about (430, 50), a Japanese line turned by its
// block's line rotation about (430, 270), the widths of one-line
// texts, the word boundaries of a sample text in both directions and the
// dumps of a block and of one line, each between marker lines. Below
// (10, 320) a 20-pixel DejaVu Sans line over a red band, its right part
// under a blue one drawn after it; below (10, 360) the same inside a
// sprite blended as a layer. Below (10, 395) a bitmap into which a
// 20-pixel DejaVu Sans line off the stage was drawn, its baseline at the
// font's ascent. Below (10, 472) the embedded DejaVu Sans line at 11
// pixels, and the same in the device's DejaVu Sans below (115, 472).
package {
    import vantel.display.MovieClip;
    import vantel.display.Bitmap;
    import vantel.display.BitmapData;
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.text.engine.ElementFormat;
    import vantel.text.engine.ContentElement;
    import vantel.text.engine.FontDescription;
    import vantel.text.engine.GroupElement;
    import vantel.text.engine.TextBlock;
    import vantel.text.engine.TextElement;
    import vantel.text.engine.TextLine;

    public class Main extends MovieClip {
        // DejaVu Sans's hhea ascender (1901 of 2048 units) at 24 pixels, up to
        // a whole pixel as the reference rendering puts its baseline.
        private static const ASCENDER: Number = Math.ceil(1901 / 2048 * 24);
        // FreeSans's typographic ascender (800 of 1000; the font asks for its
        // typographic metrics), to the nearest pixel as the reference puts it.
        private static const EMBEDDED_ASCENDER: Number = Math.round(800 / 1000 * 24);
        // Heiti J's face (Noto Sans CJK JP here): its hhea ascender (1160 of
        // 1000 units) at 24 pixels, up to a whole pixel as the reference puts it.
        private static const ITALIC_ASCENDER: Number = Math.ceil(1160 / 1000 * 24);

        private static function block(text: String, size: Number): TextBlock {
            return new TextBlock(new TextElement(text, new ElementFormat(new FontDescription("DejaVu Sans"), size)));
        }

        private static function embedded(text: String, size: Number): TextBlock {
            var font: FontDescription = new FontDescription("FreeSans", "normal", "normal", "embeddedCFF");
            return new TextBlock(new TextElement(text, new ElementFormat(font, size)));
        }

        // DejaVu Sans embedded in the content under a name of its own.
        private static function embeddedTrueType(text: String, size: Number): TextBlock {
            var font: FontDescription = new FontDescription("DejaVu Embedded", "normal", "normal", "embeddedCFF");
            return new TextBlock(new TextElement(text, new ElementFormat(font, size)));
        }

        // A device family with no italic face, asked for in italic.
        private static function italic(text: String, size: Number): TextBlock {
            var font: FontDescription = new FontDescription("Heiti J", "normal", "italic");
            return new TextBlock(new TextElement(text, new ElementFormat(font, size)));
        }

        public function Main() {
            var white: Shape = new Shape();
            white.graphics.beginFill(0xFFFFFF);
            white.graphics.drawRect(0, 0, 460, 520);
            addChild(white);
            var line: TextLine = block("Hamburgefonstiv", 24).createTextLine();
            line.x = 10;
            line.y = 10 + ASCENDER;
            addChild(line);
            var paragraph: TextBlock = block("The quick brown fox jumps over the lazy dog", 16);
            var y: Number = 80;
            for (var l: TextLine = paragraph.createTextLine(null, 150); l != null;
                 l = paragraph.createTextLine(l, 150)) {
                y += l.ascent;
                l.x = 10;
                l.y = y;
                addChild(l);
                y += l.descent;
            }
            var engine: TextLine = embedded("Hamburgefonstiv", 24).createTextLine();
            engine.x = 10;
            engine.y = 150 + EMBEDDED_ASCENDER;
            addChild(engine);
            // "Hamburg" in FreeSans's small capitals, glyphs no character
            // maps to, below (10, 440).
            var smallCapsFormat: ElementFormat = new ElementFormat(
                new FontDescription("FreeSans", "normal", "normal", "embeddedCFF"), 24);
            smallCapsFormat.typographicCase = "smallCaps";
            var smallCaps: TextLine = new TextBlock(new TextElement("Hamburg", smallCapsFormat)).createTextLine();
            smallCaps.x = 10;
            smallCaps.y = 440 + EMBEDDED_ASCENDER;
            addChild(smallCaps);
            var half: TextLine = block("HHH", 24).createTextLine();
            half.x = 260;
            half.y = 30.5;
            addChild(half);
            var embeddedHalf: TextLine = embedded("HHH", 24).createTextLine();
            embeddedHalf.x = 260;
            embeddedHalf.y = 170.5;
            addChild(embeddedHalf);
            var turned: TextLine = embedded("Hamburgefonstiv", 24).createTextLine();
            turned.x = 370;
            turned.y = 50;
            turned.rotation = 90;
            addChild(turned);
            // The same turned by the block's line rotation about (430, 50).
            var rotatedBlock: TextBlock = embedded("Hamburgefonstiv", 24);
            rotatedBlock.lineRotation = "rotate90";
            var rotated: TextLine = rotatedBlock.createTextLine();
            rotated.x = 430;
            rotated.y = 50;
            addChild(rotated);
            trace("rotated line: " + rotated.width.toFixed(2) + " x " + rotated.height.toFixed(2) + " against " +
                turned.width.toFixed(2) + " x " + turned.height.toFixed(2) + "; atom 0 " +
                rotated.getAtomBounds(0) + " " + rotated.getAtomTextRotation(0) + "; at (440, 60) " +
                rotated.getAtomIndexAtPoint(440, 60));
            // Japanese in a block turned by its line rotation about (430,
            // 270): its wide characters stand upright in their vertical forms.
            var verticalBlock: TextBlock = new TextBlock(new TextElement(
                "\u7E26\u66F8\u304D\u306E\u30C6\u30B9\u30C8\u3001\u30FC\u3002",
                new ElementFormat(new FontDescription("Heiti J"), 24)));
            verticalBlock.lineRotation = "rotate90";
            var vertical: TextLine = verticalBlock.createTextLine();
            vertical.x = 430;
            vertical.y = 270;
            addChild(vertical);
            trace("vertical line: " + vertical.atomCount + " atoms; atom 0 " + vertical.getAtomTextRotation(0) +
                "; width " + vertical.textWidth.toFixed(2));
            // A line of "Go" and a word turned as an element of its own
            // ("rotate90", an embedded run) after it, its baseline at
            // (200, 360).
            var runFont: FontDescription = new FontDescription("FreeSans", "normal", "normal", "embeddedCFF");
            var turnedWord: TextElement = new TextElement("Hamburg", new ElementFormat(runFont, 24));
            turnedWord.textRotation = "rotate90";
            var withRun: TextLine = new TextBlock(new GroupElement(Vector.<ContentElement>([
                new TextElement("Go", new ElementFormat(runFont, 24)), turnedWord]))).createTextLine();
            withRun.x = 200;
            withRun.y = 360;
            addChild(withRun);
            trace("embedded run: " + withRun.atomCount + " atoms, width " + withRun.textWidth.toFixed(2) + ", atom 2 " +
                withRun.getAtomBounds(2) + " " + withRun.getAtomTextRotation(2) + ", bounds " + withRun.getBounds(withRun));
            for (var scene: int = 0; scene < 2; scene++) {
                var holder: Sprite = new Sprite();
                if (scene == 1) holder.blendMode = "layer";
                holder.y = 320 + 40 * scene;
                var red: Shape = new Shape();
                red.graphics.beginFill(0xFF0000);
                red.graphics.drawRect(10, 0, 160, 28);
                holder.addChild(red);
                var banded: TextLine = block("Hamburg", 20).createTextLine();
                banded.x = 14;
                banded.y = 21;
                holder.addChild(banded);
                var blue: Shape = new Shape();
                blue.graphics.beginFill(0x0000FF);
                blue.graphics.drawRect(60, 0, 110, 28);
                holder.addChild(blue);
                addChild(holder);
            }
            var offStage: TextLine = block("Hamburg", 20).createTextLine();
            offStage.y = Math.ceil(1901 / 2048 * 20);
            var drawn: BitmapData = new BitmapData(150, 28, false, 0xFFFFFF);
            drawn.draw(offStage, offStage.transform.matrix);
            var shown: Bitmap = new Bitmap(drawn);
            shown.x = 10;
            shown.y = 395;
            addChild(shown);
            var trueType: TextLine = embeddedTrueType("Hamburgefonstiv", 24).createTextLine();
            trueType.x = 10;
            trueType.y = 200 + ASCENDER;
            addChild(trueType);
            // The embedded TrueType line small (11 pixels), darkened more,
            // below (10, 472), and the same text in the device's DejaVu Sans
            // (drawn undarkened) below (115, 472).
            for (var small: int = 0; small < 2; small++) {
                var smallLine: TextLine = (small == 0 ? embeddedTrueType("Hamburgefonstiv", 11)
                                                      : block("Hamburgefonstiv", 11)).createTextLine();
                smallLine.x = small == 0 ? 10 : 115;
                smallLine.y = 472 + Math.ceil(1901 / 2048 * 11);
                addChild(smallLine);
            }
            var slanted: TextLine = italic("Hamburgefonstiv", 24).createTextLine();
            slanted.x = 10;
            slanted.y = 262 + ITALIC_ASCENDER;
            addChild(slanted);
            var slantedTurned: TextLine = italic("Hamburg", 24).createTextLine();
            slantedTurned.x = 330;
            slantedTurned.y = 240;
            slantedTurned.rotation = 90;
            addChild(slantedTurned);
            var texts: Array = ["Hamburgefonstiv", "Hello world", "AVATAR Wolf To", "office affluent",
                "na\u00EFve caf\u00E9", "1,234.56 + 7 = ?"];
            for (var i: int = 0; i < texts.length; i++) {
                var t: TextLine = block(texts[i], 20).createTextLine();
                trace("width " + i + " " + (t.textWidth * 2048));
            }
            // Typographic and digit cases in Noto Sans (whose font has the
            // forms): each text's width.
            var cases: Array = [["Hamburg 1960", "uppercase", "default", "default"],
                ["HAMBURG 1960", "lowercase", "default", "default"], ["Hamburg 1960", "smallCaps", "default", "default"],
                ["Hamburg 1960", "capsAndSmallCaps", "default", "default"], ["(Hamburg)", "caps", "default", "default"],
                ["0123456789", "default", "oldStyle", "default"], ["0123456789", "default", "lining", "tabular"],
                ["0123456789", "default", "default", "proportional"], ["Hamburg 1960", "default", "default", "default"]];
            for (var c: int = 0; c < cases.length; c++) {
                var format: ElementFormat = new ElementFormat(new FontDescription("Noto Sans"), 20);
                format.typographicCase = cases[c][1];
                format.digitCase = cases[c][2];
                format.digitWidth = cases[c][3];
                var styled: TextLine = new TextBlock(new TextElement(cases[c][0], format)).createTextLine();
                trace("case " + c + " " + (styled.textWidth * 2048) + " " + styled.atomCount);
            }
            var sample: String = "Don't stop: 3.14 is pi, e-mail me at www.example.com now! \u00C9t\u00E9 2024";
            var words: TextBlock = block(sample, 20);
            trace("sample " + escape(sample));
            for (var k: int = 0; k < sample.length; k++)
                trace("words " + k + " " + words.findNextWordBoundary(k) + " " +
                    (k > 0 ? words.findPreviousWordBoundary(k) : -1));
            trace("dump begin");
            trace(paragraph.dump());
            trace("dump end");
            trace("dump begin");
            trace(line.dump());
            trace("dump end");
        }
    }
}
