// A container's text snapshot over its static text (text_snapshot.json):
// the counts, ranges with both ends included, selection, search, hit tests
// near a point and the run information of each character.
package {
    import vantel.display.MovieClip;
    import vantel.display.Sprite;
    import vantel.text.TextSnapshot;

    public class Main extends MovieClip {
        // The clip of text_snapshot.json's sprite, named on the root timeline.
        public var box: MovieClip;

        public function Main() {
            stop();
            var s: TextSnapshot = textSnapshot;
            trace("charCount " + s.charCount);
            trace("getText(0, 5) '" + s.getText(0, 5) + "'");
            trace("getText(8, 2) '" + s.getText(8, 2) + "', getText(-4, 99) '" + s.getText(-4, 99) + "'");
            trace("getText with line endings '" + s.getText(0, 99, true).split("\n").join("|") + "'");
            s.setSelected(3, 4, true);
            trace("after setSelected(3, 4): getSelected(3, 3) " + s.getSelected(3, 3) + ", (4, 4) " + s.getSelected(4, 4) +
                  ", (2, 3) " + s.getSelected(2, 3) + ", (0, 10) " + s.getSelected(0, 10));
            s.setSelected(7, 12, true);
            trace("selected text '" + s.getSelectedText() + "', with line endings '" +
                  s.getSelectedText(true).split("\n").join("|") + "'");
            s.setSelected(0, 13, false);
            trace("after deselecting '" + s.getSelectedText() + "'");
            trace("findText world " + s.findText(0, "world", false) + ", case-sensitive " + s.findText(0, "world", true) +
                  ", World " + s.findText(0, "World", true) + ", from 6 " + s.findText(6, "World", true) +
                  ", l from 3 " + s.findText(3, "l", true) + ", empty " + s.findText(0, "", true) +
                  ", begin past the end " + s.findText(13, "e", true));
            try {
                s.findText(0, null, true);
            } catch (e: Error) {
                trace("findText null: " + e.errorID + " " + e.message);
            }
            // The first glyph of "Hello" sits at x 10, its baseline at y 25.
            trace("hit exact " + s.hitTestTextNearPos(12, 22) + ", far with distance 0 " +
                  s.hitTestTextNearPos(12, 70) + ", far with distance 60 " + s.hitTestTextNearPos(12, 70, 60) +
                  ", far with distance 5 " + s.hitTestTextNearPos(12, 70, 5));
            var runs: Array = s.getTextRunInfo(0, 5);
            trace("getTextRunInfo(0, 5): " + runs.length + " objects");
            var r: Object = runs[0];
            trace("run 0: indexInRun " + r.indexInRun + ", selected " + r.selected + ", font " + r.font + ", color " +
                  r.color + ", height " + r.height + ", matrix " + [r.matrix_a, r.matrix_b, r.matrix_c, r.matrix_d,
                  r.matrix_tx, r.matrix_ty].join(" "));
            trace("run 0 corners " + [r.corner0x, r.corner0y, r.corner1x, r.corner1y, r.corner2x, r.corner2y,
                  r.corner3x, r.corner3y].map(function (v: Number, ...rest): String { return v.toFixed(2); }).join(" "));
            trace("run 5: indexInRun " + runs[5].indexInRun + ", matrix_ty " + runs[5].matrix_ty);
            trace("empty clip: charCount " + new MovieClip().textSnapshot.charCount + ", getText '" +
                  new MovieClip().textSnapshot.getText(0, 3) + "', findText " + new MovieClip().textSnapshot.findText(0, "a", true) +
                  ", run info " + new MovieClip().textSnapshot.getTextRunInfo(0, 1));
            var inBox: TextSnapshot = box.textSnapshot;
            trace("box: charCount " + inBox.charCount + ", getText '" + inBox.getText(0, 3) + "', findText " + inBox.findText(0, "y", true) + ", hitTestTextNearPos " + inBox.hitTestTextNearPos(12, 95));
            inBox.setSelected(0, 3, true);
            removeChild(box);
            // The snapshot's text stays searchable; the clip's glyphs are gone.
            trace("box removed: hitTestTextNearPos " + inBox.hitTestTextNearPos(12, 95) + ", getSelected " +
                  inBox.getSelected(0, 3) + ", getText '" + inBox.getText(0, 3) + "', run info " + inBox.getTextRunInfo(0, 2) +
                  ", findText " + inBox.findText(0, "y", true));
            // A path from the root of at most 32 steps is kept.
            var deepest: MovieClip = this;
            for (var level: int = 1; level <= 33; level++) {
                var inner: MovieClip = new MovieClip();
                deepest.addChild(inner);
                deepest = inner;
                if (level >= 31)
                    trace(level + " levels down: " + (deepest.textSnapshot == null ? "no snapshot" : "charCount " + deepest.textSnapshot.charCount));
            }
            var sprite: Sprite = new Sprite();
            trace("script sprite snapshot " + (sprite.textSnapshot == null ? "null" : "charCount " + sprite.textSnapshot.charCount));
            trace("new TextSnapshot: charCount " + new TextSnapshot().charCount + ", getText '" + new TextSnapshot().getText(0, 1) + "'");
        }
    }
}
