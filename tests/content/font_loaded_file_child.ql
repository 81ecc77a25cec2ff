// The fonts and static text of a content file (font_loaded_file_child.json)
// from its own script: its font classes registered, the registry listed,
// and the run information of its static text. font_loaded_file loads this
// file and must hear the same answers from it.
package {
    import vantel.display.MovieClip;
    import vantel.text.Font;
    import vantel.text.TextSnapshot;

    public class FontChild extends MovieClip {
        // For the loading file, whose own domain does not see this file's.
        public var fontClass: Class = ChildFont;

        public function FontChild() {
            stop();
            var own: Array = Font.enumerateFonts(false);
            trace("child: own fonts " + own.length + ", registered before " + registered().join(", "));
            Font.registerFont(ChildFont);
            Font.registerFont(ChildCompactFont);
            trace("child: registered " + registered().join(", "));
            try {
                Font.registerFont(NotLinkedFont);
            } catch (e: Error) {
                trace("child: a class without a font: " + e.errorID);
            }
            describeRuns("child", textSnapshot);
        }

        // The fonts of the registries: those the enumeration lists after the
        // file's own.
        public static function registered(): Array {
            var all: Array = Font.enumerateFonts(false);
            var names: Array = [];
            for (var i: int = 0; i < all.length; i++) {
                var f: Font = all[i];
                if (f is ChildFont || f is ChildCompactFont)
                    names.push(f.fontName + " " + f.fontStyle + " " + f.fontType);
            }
            return names;
        }

        public static function describeRuns(who: String, s: TextSnapshot): void {
            var runs: Array = s.getTextRunInfo(0, 3);
            trace(who + ": text '" + s.getText(0, 3) + "', " + (runs == null ? "no runs" : runs.length + " runs"));
            if (runs == null || runs.length == 0) return;
            var r: Object = runs[0];
            trace(who + ": run 0 font " + r.font + ", color " + r.color.toString(16) + ", height " + r.height +
                  ", matrix " + [r.matrix_a, r.matrix_d, r.matrix_tx, r.matrix_ty].join(" ") + ", run 3 at " +
                  runs[3].matrix_tx.toFixed(2));
        }
    }
}

// The file's document class when it plays itself.
package {
    public class Main extends FontChild {
    }
}

package {
    import vantel.text.Font;
    public class ChildFont extends Font {
    }
}

package {
    import vantel.text.Font;
    public class ChildCompactFont extends Font {
    }
}

package {
    import vantel.text.Font;
    public class NotLinkedFont extends Font {
    }
}
