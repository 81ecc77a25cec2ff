// Mirror regions of text lines: an element wrapped over two lines has a
// region on each, linked both ways; a group with a mirror over leaves with
// their own gives the group's region first; a run of another element splits
// a region; element of a region on an invalid line raises 2160. Mouse lines
// (text_block_mirrors.events) reach the mirrors: "mouseOut" of the run left
// before "mouseOver" of the run entered, and a press over a run.
package {
    import vantel.display.MovieClip;
    import vantel.events.EventDispatcher;
    import vantel.events.MouseEvent;
    import vantel.text.engine.ContentElement;
    import vantel.text.engine.ElementFormat;
    import vantel.text.engine.FontDescription;
    import vantel.text.engine.GroupElement;
    import vantel.text.engine.TextBlock;
    import vantel.text.engine.TextElement;
    import vantel.text.engine.TextLine;
    import vantel.text.engine.TextLineMirrorRegion;
    import vantel.utils.getQualifiedClassName;

    public class Main extends MovieClip {
        private var names: Array = [];
        private var mirrors: Array = [];

        private function watch(name: String): EventDispatcher {
            var d: EventDispatcher = new EventDispatcher();
            names.push(name);
            mirrors.push(d);
            for each (var t: String in ["mouseOver", "mouseOut", "mouseDown"])
                d.addEventListener(t, function (e: MouseEvent): void {
                    trace(name + " " + e.type + " at " + e.localX + "," + e.localY + " bubbles " + e.bubbles +
                        " related " + (e.relatedObject is TextLine) + " phase " + e.eventPhase);
                });
            return d;
        }

        private function nameOf(d: Object): String {
            return names[mirrors.indexOf(d)];
        }

        private function regions(l: TextLine): String {
            var parts: Array = [];
            for each (var r: TextLineMirrorRegion in l.mirrorRegions)
                parts.push(nameOf(r.mirror) + "[" + r.bounds.x + "," + r.bounds.y + "," + r.bounds.width + "," +
                    r.bounds.height + "]" + (r.previousRegion ? "<" + r.previousRegion.textLine.textBlockBeginIndex : "") +
                    (r.nextRegion ? ">" + r.nextRegion.textLine.textBlockBeginIndex : "") +
                    (r.textLine == l ? "" : "!"));
            return parts.join(" ");
        }

        public function Main() {
            var f: ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);
            var a: EventDispatcher = watch("A"), b: EventDispatcher = watch("B"), g: EventDispatcher = watch("G");
            var v: Vector.<ContentElement> = new Vector.<ContentElement>();
            v.push(new TextElement("alpha beta ", f, a));
            v.push(new TextElement("gamma", f, b));
            var block: TextBlock = new TextBlock(new GroupElement(v, f, g));
            var first: TextLine = block.createTextLine(null, 80);
            var second: TextLine = block.createTextLine(first, 200);
            trace("first line: " + regions(first));
            trace("second line: " + regions(second));
            trace("getMirrorRegion: " + (first.getMirrorRegion(a) == first.mirrorRegions[1]) + " " +
                first.getMirrorRegion(b) + " " + (first.mirrorRegions[0].element == block.content));
            var plain: TextBlock = new TextBlock(new TextElement("no mirrors", f));
            trace("without mirrors: " + plain.createTextLine().mirrorRegions);
            var w: Vector.<ContentElement> = new Vector.<ContentElement>();
            w.push(new TextElement("one", f, a));
            w.push(new TextElement("two", f));
            w.push(new TextElement("three", f, a));
            var split: TextBlock = new TextBlock(new GroupElement(w, f));
            trace("split by another element: " + regions(split.createTextLine()));
            var dead: TextLine = new TextBlock(new TextElement("gone", f, a)).createTextLine();
            dead.validity = "invalid";
            try {
                trace(dead.mirrorRegions[0].element);
            } catch (e: Error) {
                trace("element on an invalid line: " + getQualifiedClassName(e) + " " + e.errorID);
            }
            trace("region of an invalid line still answers: " + nameOf(dead.mirrorRegions[0].mirror));
            first.x = 10;
            first.y = 30;
            addChild(first);
            second.x = 10;
            second.y = 60;
            addChild(second);
            var at: int = second.getAtomIndexAtPoint(75, 55);
            trace("stage point (75, 55) on the second line: atom " + at + " of character " +
                second.getAtomTextBlockBeginIndex(at) + ", (5, 55): " + second.getAtomIndexAtPoint(5, 55));
        }
    }
}
