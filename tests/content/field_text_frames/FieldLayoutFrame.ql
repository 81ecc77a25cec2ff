// The document class of the field frames that trace layout: at each frame
// (before it is drawn) the left edge of every character of each text field
// of the root timeline that embeds its font, in pixels.
package {
    import vantel.display.MovieClip;
    import vantel.events.Event;
    import vantel.geom.Rectangle;
    import vantel.text.TextField;

    public class Main extends MovieClip {
        private var frame: int = 0;

        public function Main() {
            stop();
            addEventListener(Event.ENTER_FRAME, traceLayout);
        }

        private function traceLayout(e: Event): void {
            frame++;
            for (var i: int = 0; i < numChildren; i++) {
                var field: TextField = getChildAt(i) as TextField;
                if (field == null || !field.embedFonts) continue;
                var edges: Array = [];
                for (var k: int = 0; k < field.length; k++) {
                    var box: Rectangle = field.getCharBoundaries(k);
                    edges.push(box == null ? "-" : box.x.toFixed(3));
                }
                trace("frame " + frame + " field " + i + " " + edges.join(" "));
            }
        }
    }
}
