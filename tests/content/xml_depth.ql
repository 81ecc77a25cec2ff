// 100,000 nested elements in content: the parse builds the whole tree,
// printing it recurses once per level and stops with StackOverflowError
// (1023), caught in the constructor; the same error left uncaught in a
// frame is reported and the frames go on with the tree still whole.
package {
    import vantel.display.Sprite;
    import vantel.errors.StackOverflowError;
    import vantel.events.Event;
    import vantel.xml.XMLDocument;
    import vantel.xml.XMLNode;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var doc: XMLDocument;

        public function Main() {
            var depth: int = 100000;
            var open: Array = [];
            var close: Array = [];
            for (var i: int = 0; i < depth; i++) {
                open.push("<n>");
                close.push("</n>");
            }
            doc = new XMLDocument(open.join("") + "x" + close.join(""));
            var n: XMLNode = doc;
            var levels: int = 0;
            while (n.firstChild != null && n.firstChild.nodeType == 1) {
                n = n.firstChild;
                levels++;
            }
            trace("levels " + levels + ", innermost text " + n.firstChild.nodeValue);
            try {
                doc.toString();
                trace("printed");
            } catch (e: Error) {
                trace("toString: " + e.errorID + " " + (e is StackOverflowError));
            }
            try {
                doc.firstChild.cloneNode(true);
                trace("cloned");
            } catch (e: Error) {
                trace("deep clone: " + e.errorID + " " + (e is StackOverflowError));
            }
            trace("innermost still prints " + n.toString());
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            frame++;
            trace("frame " + frame);
            if (frame == 1) doc.toString();
        }
    }
}
