// Touches on text fields, through the view as the platform sends them: a
// tap places the caret when it lifts, two taps select the word and three
// the paragraph, a drag scrolls by whole lines, and a selection dragged
// below the field scrolls it one line per 100 ms at most. Links: "event:"
// links (in any case) send "link" with the rest of the URL; a tap whose
// release is 5 pixels from its press follows nothing, 4 pixels away it
// does; a link without target is followed as a navigation of the same
// window; a linked image follows its link when touched.
package {
    import vantel.display.MovieClip;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.TextEvent;
    import vantel.geom.Rectangle;
    import vantel.text.TextField;

    public class Main extends MovieClip {
        private var a: TextField = new TextField();
        private var b: TextField = new TextField();
        private var frame: int = 0;
        private var last: String = "";

        private static function box(t: TextField, i: int): String {
            var r: Rectangle = t.getCharBoundaries(i);
            return r ? Math.round(r.x) + "," + Math.round(r.y) + "," + Math.round(r.width) : "none";
        }

        public function Main() {
            a.multiline = true;
            a.width = 200;
            a.height = 40;
            a.text = "alpha beta gamma\rsecond line here\rthird\rfourth\rfifth\rsixth";
            addChild(a);
            b.y = 100;
            b.width = 300;
            b.htmlText = "<a href='event:abc'>event link</a> <a href='EVENT:xyz'>EV</a> <a href='http://link.example/page'>web</a>";
            addChild(b);
            b.addEventListener(TextEvent.LINK, function (e: TextEvent): void {
                trace("frame " + frame + ": link " + e.text + " bubbles " + e.bubbles);
            });
            var c: TextField = new TextField();
            c.y = 200;
            addChild(c);
            c.htmlText = "<a href='event:picture'><img src='Pic' id='pic' width='20' height='20'></a>after";
            c.addEventListener(TextEvent.LINK, function (e: TextEvent): void {
                trace("frame " + frame + ": image link " + e.text);
            });
            trace("a: lines " + a.numLines + " visible to " + a.bottomScrollV + " of max " + a.maxScrollV +
                  ", line height " + Math.round(a.getLineMetrics(0).height) + ", beta " + box(a, 7) +
                  ", second line " + box(a, 17));
            trace("b: event link " + box(b, 0) + " to " + box(b, 9) + ", EV " + box(b, 11) + ", web " + box(b, 14));
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                ++frame;
                var now: String = "selection " + a.selectionBeginIndex + "," + a.selectionEndIndex + " scrollV " +
                    a.scrollV;
                if (now != last) trace("frame " + frame + ": " + now);
                last = now;
                if (frame == 55) a.scrollV = 1;
            });
        }
    }

    // The picture of the linked image: a square.
    public class Pic extends Sprite {
        public function Pic() {
            graphics.beginFill(0x0000FF);
            graphics.drawRect(0, 0, 20, 20);
            graphics.endFill();
        }
    }
}
