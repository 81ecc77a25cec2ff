// A field that embeds its fonts finds a font that only files it loaded with
// loadBytes embed (text_field_loaded_font_child.qvf and _later.qvf, written
// from their .json by qvfbuild: both embed "Loaded Font", the later one from
// a narrower face). It measures and draws as a field in the same font
// embedded in its own file does (text_field_loaded_font.json embeds the same
// glyphs as "Own Font"). Of two loaded files the one loaded first is taken;
// once it is unloaded, the later one; once both are, none: the field draws
// nothing, and laid out again it measures 0, as does a new field.
package {
    import vantel.utils.ByteArray;

    public class FontFile extends ByteArray {}
}

package {
    import vantel.utils.ByteArray;

    public class LaterFontFile extends ByteArray {}
}

package {
    import vantel.display.BitmapData;
    import vantel.display.Loader;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.text.TextField;
    import vantel.text.TextFormat;

    public class Main extends Sprite {
        private var first: Loader = new Loader();
        private var later: Loader = new Loader();

        public function Main() {
            report("before the loads", field());
            first.contentLoaderInfo.addEventListener(Event.COMPLETE, onFirst);
            first.loadBytes(new FontFile());
        }

        private function field(font: String = "Loaded Font"): TextField {
            var t: TextField = new TextField();
            var f: TextFormat = new TextFormat();
            f.font = font;
            f.size = 20;
            f.color = 0;
            t.defaultTextFormat = f;
            t.embedFonts = true;
            t.width = 200;
            t.height = 40;
            t.text = "Wide text";
            return t;
        }

        // The pixels the field draws: how many are not transparent, and
        // the sum of their alpha.
        private function ink(t: TextField): String {
            var b: BitmapData = new BitmapData(200, 40, true, 0);
            b.draw(t);
            var count: int = 0;
            var alpha: int = 0;
            for (var y: int = 0; y < 40; ++y)
                for (var x: int = 0; x < 200; ++x) {
                    var a: uint = b.getPixel32(x, y) >>> 24;
                    if (a != 0) {
                        count++;
                        alpha += a;
                    }
                }
            return count + " pixels, alpha " + alpha;
        }

        private function report(what: String, t: TextField): void {
            trace(what + ": width " + t.textWidth + ", " + ink(t));
        }

        private function onFirst(e: Event): void {
            var own: TextField = field("Own Font");
            var mine: TextField = field();
            report("in the font of this file", own);
            report("in the font of the loaded file", mine);
            trace("the same width " + (mine.textWidth == own.textWidth) + ", the same pixels " +
                  (ink(mine) == ink(own)));
            later.contentLoaderInfo.addEventListener(Event.COMPLETE, onLater);
            later.loadBytes(new LaterFontFile());
        }

        private function onLater(e: Event): void {
            var own: TextField = field("Own Font");
            var mine: TextField = field();
            trace("with both loaded, the first file's font: " + (mine.textWidth == own.textWidth));
            first.unload();
            trace("after the first unload, drawn as it was laid out: " + ink(mine));
            mine.text = "Wide";
            mine.text = "Wide text";
            report("laid out again: the later file's font", mine);
            later.unload();
            trace("after both unloads, drawn as it was laid out: " + ink(mine));
            mine.text = "Wide";
            mine.text = "Wide text";
            report("laid out again", mine);
            report("a new field", field());
            report("in the font of this file, after the unloads", own);
        }
    }
}
