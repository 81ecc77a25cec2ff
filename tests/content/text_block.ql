// Text blocks and lines from script: construction defaults and the setters'
// checks, lines made one by one until the block is complete, their metrics
// and atoms, the validity rules, invalidation by content and format changes,
// released and reused lines, lookups, boundaries and dumps, and the errors
// line creation turns into uncaught errors.
package {
    import vantel.display.MovieClip;
    import vantel.display.Shape;
    import vantel.geom.Rectangle;
    import vantel.text.engine.ContentElement;
    import vantel.text.engine.ElementFormat;
    import vantel.text.engine.FontDescription;
    import vantel.text.engine.GraphicElement;
    import vantel.text.engine.GroupElement;
    import vantel.text.engine.SpaceJustifier;
    import vantel.text.engine.TabStop;
    import vantel.text.engine.TextBlock;
    import vantel.text.engine.TextElement;
    import vantel.text.engine.TextLine;
    import vantel.text.engine.TextLineMirrorRegion;
    import vantel.utils.getQualifiedClassName;

    public class Main extends MovieClip {
        private static function attempt(what: String, f: Function): void {
            try {
                var result: * = f();
                trace(what + ": " + result);
            } catch (e: Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID);
            }
        }

        private static function format(size: Number = 20): ElementFormat {
            return new ElementFormat(new FontDescription("DejaVu Sans"), size);
        }

        private static function block(text: String, size: Number = 20): TextBlock {
            return new TextBlock(new TextElement(text, format(size)));
        }

        private static function fixed(n: Number): String {
            return (Math.round(n * 2048) / 2048).toString();
        }

        private static function elements(...list): Vector.<ContentElement> {
            var v: Vector.<ContentElement> = new Vector.<ContentElement>();
            for each (var e: * in list) v.push(e);
            return v;
        }

        private static function lines(b: TextBlock): String {
            var out: Array = [];
            for (var l: TextLine = b.firstLine; l != null; l = l.nextLine)
                out.push(l.textBlockBeginIndex + "+" + l.rawTextLength + ":" + l.validity);
            return out.join(" ");
        }

        private static function breakAll(b: TextBlock, width: Number): Array {
            var made: Array = [];
            var line: TextLine = b.createTextLine(null, width);
            while (line != null) {
                made.push(line);
                line = b.createTextLine(line, width);
            }
            return made;
        }

        public function Main() {
            construction();
            creation();
            metrics();
            validity();
            invalidation();
            releaseAndReuse();
            lookups();
            failures();
            graphicsAndTabs();
        }

        private function graphicsAndTabs(): void {
            var f: ElementFormat = format();
            var square: Shape = new Shape();
            square.graphics.beginFill(0xFF0000);
            square.graphics.drawRect(0, 0, 30, 30);
            var b: TextBlock = new TextBlock(new GroupElement(elements(new TextElement("ab ", f),
                new GraphicElement(square, 30, 30, f), new TextElement(" cd", f))));
            var l: TextLine = b.createTextLine();
            var g: int = l.getAtomIndexAtCharIndex(3);
            var box: Rectangle = l.getAtomBounds(g);
            trace("graphic in text: " + l.hasGraphicElement + " atoms " + l.atomCount + " atom " + g + " " +
                (l.getAtomGraphic(g) == square) + " " + l.getAtomGraphic(0) + " box " + fixed(box.x) + " " +
                fixed(box.y) + " " + fixed(box.width) + " children " + l.numChildren + " at " +
                fixed(l.getChildAt(0).x) + "," + fixed(l.getChildAt(0).y));
            trace("totals with the graphic: " + fixed(l.ascent) + " " + fixed(l.totalAscent) + " " +
                fixed(l.totalDescent) + " " + fixed(l.totalHeight));
            var only: TextLine = new TextBlock(new GraphicElement(new Shape(), 10, 12, f)).createTextLine();
            trace("only a graphic: " + only.rawTextLength + " " + only.atomCount + " " + only.hasGraphicElement + " " +
                fixed(only.ascent) + " " + fixed(only.totalAscent) + " " + fixed(only.textWidth));
            var again: TextLine = b.recreateTextLine(l);
            trace("reused line shows the graphic once: " + (again == l) + " " + l.numChildren);
            // Turned with its line: a quarter clockwise about the graphic's
            // top left corner, which moves with the line; its atom too.
            b.lineRotation = "rotate90";
            var turnedLine: TextLine = b.createTextLine();
            var turnedBox: Rectangle = turnedLine.getAtomBounds(turnedLine.getAtomIndexAtCharIndex(3));
            trace("graphic in a line turned a quarter: at " + fixed(square.parent.x) + "," + fixed(square.parent.y) +
                " rotation " + square.parent.rotation + " atom " + fixed(turnedBox.x) + " " + fixed(turnedBox.y) + " " +
                fixed(turnedBox.width) + " " + fixed(turnedBox.height) + " as " + fixed(box.height) + " " +
                fixed(box.width));
            // A turned group is one run across the line, as thick as its
            // text's ascent and descent, or its graphic's height above the
            // baseline with the text's descent.
            var small: Shape = new Shape();
            var tall: Shape = new Shape();
            var plainRun: GroupElement = new GroupElement(elements(new TextElement("ab", format())));
            plainRun.textRotation = "rotate90";
            var tallRun: GroupElement = new GroupElement(elements(new TextElement("ab", format()),
                new GraphicElement(tall, 10, 40, format())));
            tallRun.textRotation = "rotate90";
            var lowRun: GroupElement = new GroupElement(elements(new TextElement("ab", format()),
                new GraphicElement(small, 10, 5, format())));
            lowRun.textRotation = "rotate90";
            trace("turned groups across the line: " + [plainRun, tallRun, lowRun].map(
                function (run: GroupElement, ...rest): String {
                    return fixed(new TextBlock(run).createTextLine().textWidth);
                }).join(" "));
            // A graphic's own rotation turns its box: alone in a line, it is as
            // wide as it is tall; inside a turned group, it stands as wide as
            // it is tall across the line, and its container turns by both.
            var ownSolo: Shape = new Shape();
            var solo: GraphicElement = new GraphicElement(ownSolo, 10, 40, format());
            solo.textRotation = "rotate90";
            var soloLine: TextLine = new TextBlock(solo).createTextLine();
            var ownInRun: Shape = new Shape();
            var inRun: GraphicElement = new GraphicElement(ownInRun, 10, 40, format());
            inRun.textRotation = "rotate90";
            var turnedTwice: GroupElement = new GroupElement(elements(new TextElement("ab", format()), inRun));
            turnedTwice.textRotation = "rotate90";
            var twiceLine: TextLine = new TextBlock(turnedTwice).createTextLine();
            trace("graphics turned by their own rotation: alone width " + fixed(soloLine.textWidth) + " ascent " +
                fixed(soloLine.ascent) + " rotation " + ownSolo.parent.rotation + " at " + fixed(ownSolo.parent.x) +
                "," + fixed(ownSolo.parent.y) + "; in a turned group across " + fixed(twiceLine.textWidth) +
                " rotation " + ownInRun.parent.rotation);
            b.lineRotation = "rotate0";
            b.createTextLine();
            trace("and upright again: at " + fixed(square.parent.x) + "," + fixed(square.parent.y) + " rotation " +
                square.parent.rotation);
            var t: TextLine = new TextBlock(new TextElement("a\tb\tc", f)).createTextLine();
            trace("default tabs: " + t.hasTabs + " " + fixed(t.getAtomBounds(2).x) + " " + fixed(t.getAtomBounds(4).x));
            var c: TextBlock = new TextBlock(new TextElement("a\tb\tc", f));
            c.tabStops = new <TabStop>[new TabStop("start", 100), new TabStop("end", 200)];
            var m: TextLine = c.createTextLine();
            var o: TextLine = c.createTextLine(null, 1000, 30);
            trace("tab stops: " + fixed(m.getAtomBounds(2).x) + " " + fixed(m.getAtomBounds(4).right) +
                ", 30 pixels in: " + fixed(o.getAtomBounds(2).x) + " " + fixed(o.getAtomBounds(4).right));
            var d: TextBlock = new TextBlock(new TextElement("\t12.5", f));
            d.tabStops = new <TabStop>[new TabStop("decimal", 100, ".")];
            trace("decimal tab: the point at " + fixed(d.createTextLine().getAtomBounds(3).x));
            trace("no tabs: " + block("plain").createTextLine().hasTabs);
            attempt("tabEnabled refused", function (): * { m.tabEnabled = true; });
            attempt("tabIndex refused", function (): * { m.tabIndex = 1; });
            attempt("focusRect refused", function (): * { m.focusRect = null; });
            attempt("tabChildren refused", function (): * { m.tabChildren = false; });
            attempt("contextMenu refused", function (): * { m.contextMenu = null; });
            trace("getMirrorRegion without regions: " + m.getMirrorRegion(square) + " " + m.mirrorRegions);
            var e: TextBlock = block("one two three four five six seven eight");
            var made: Array = breakAll(e, 80);
            e.createTextLine(made[0], 165);
            trace("a second line ending inside the next: " + lines(e));
            attempt("word boundary on a possiblyInvalid line", function (): * { return e.findNextWordBoundary(30); });
        }

        private function construction(): void {
            var b: TextBlock = new TextBlock();
            trace("defaults: " + [b.content, b.tabStops, getQualifiedClassName(b.textJustifier), b.lineRotation,
                b.baselineZero, b.bidiLevel, b.applyNonLinearFontScaling, b.baselineFontDescription,
                b.baselineFontSize, b.firstLine, b.lastLine, b.textLineCreationResult, b.userData].join(","));
            attempt("new TextLine", function (): * { return new TextLine(); });
            attempt("new TextLineMirrorRegion", function (): * { return new TextLineMirrorRegion(); });
            attempt("createTextLine without content", function (): * { return b.createTextLine(); });
            attempt("lineRotation null", function (): * { b.lineRotation = null; });
            attempt("lineRotation rotate45", function (): * { b.lineRotation = "rotate45"; });
            attempt("baselineZero useDominantBaseline", function (): * { b.baselineZero = "useDominantBaseline"; });
            attempt("bidiLevel -1", function (): * { b.bidiLevel = -1; });
            attempt("baselineFontSize -1", function (): * { b.baselineFontSize = -1; });
            attempt("textJustifier null", function (): * { b.textJustifier = null; });
            attempt("tabStops decreasing", function (): * {
                b.tabStops = new <TabStop>[new TabStop("start", 20), new TabStop("start", 10)];
            });
            var stops: Vector.<TabStop> = new <TabStop>[new TabStop("center", 30)];
            b.tabStops = stops;
            stops[0].position = 99;
            trace("tab stops copied: " + b.tabStops[0].position + " " + (b.tabStops != b.tabStops));
            var j: SpaceJustifier = new SpaceJustifier("en", "allButLast");
            b.textJustifier = j;
            trace("justifier copied: " + (b.textJustifier != j) + " " + b.textJustifier.lineJustification);
            var child: TextElement = new TextElement("x", format());
            var g: GroupElement = new GroupElement(elements(child));
            attempt("content with a group", function (): * { b.content = child; });
            b.content = g;
            trace("content's block: " + (g.textBlock == b) + " " + (child.textBlock == b));
            b.content = null;
            trace("after null content: " + g.textBlock + " " + child.textBlock);
        }

        // Soft hyphens: invisible inside a line; a word that overflows breaks
        // at the last one that fits, the line ending in a hyphen.
        private function softHyphens(): void {
            var hidden: TextBlock = block("hy\u00ADphen");
            trace("soft hyphen inside a line: " + fixed(hidden.createTextLine().textWidth) + " as " +
                fixed(block("hyphen").createTextLine().textWidth));
            var text: String = "Go in\u00ADcom\u00ADpre\u00ADhen\u00ADsi\u00ADbil\u00ADi\u00ADties";
            var b: TextBlock = block(text);
            var made: Array = [];
            for (var l: TextLine = b.createTextLine(null, 80); l != null; l = b.createTextLine(l, 80)) {
                var shown: String = text.substr(l.textBlockBeginIndex, l.rawTextLength).split("\u00AD").join("~");
                made.push(shown + " " + fixed(l.textWidth) + " " + b.textLineCreationResult);
            }
            trace("hyphenated at 80: " + made.join(" | "));
            // The first line's text with a hyphen for its soft one is as wide.
            var firstLine: TextLine = b.firstLine;
            var plain: String = text.substr(firstLine.textBlockBeginIndex, firstLine.rawTextLength - 1) + "-";
            trace("its first line against '" + plain + "': " + fixed(firstLine.textWidth) + " " +
                fixed(block(plain).createTextLine().textWidth));
            // A new first line breaks the paragraph again from its start; the
            // line made after the third then is the last one as before (the
            // second and third lines' breaks are taken again first).
            var third: TextLine = firstLine.nextLine.nextLine;
            var again: TextLine = b.createTextLine(null, 80);
            var last: TextLine = b.createTextLine(third, 80);
            trace("after a new first line: " + (again.rawTextLength == firstLine.rawTextLength) + " " +
                third.validity + " " + text.substr(last.textBlockBeginIndex, last.rawTextLength).split("\u00AD").join("~") +
                " " + fixed(last.textWidth) + " " + b.textLineCreationResult);
        }

        private function creation(): void {
            var b: TextBlock = block("The quick brown fox jumps over the lazy dog");
            var made: Array = breakAll(b, 150);
            trace("lines at 150: " + made.length + " [" + lines(b) + "] " + b.textLineCreationResult);
            trace("first line's block: " + (made[0].textBlock == b) + " " + (b.firstLine == made[0]) + " " +
                (b.lastLine == made[made.length - 1]) + " " + (made[1].previousLine == made[0]));
            trace("after last: " + b.createTextLine(b.lastLine, 150) + " " + b.textLineCreationResult);
            var wide: TextBlock = block("Hello world");
            var one: TextLine = wide.createTextLine(null, 1000);
            trace("one line: " + one.rawTextLength + " " + wide.textLineCreationResult + " " +
                wide.createTextLine(one) + " " + wide.textLineCreationResult);
            var narrow: TextBlock = block("Hello");
            trace("too narrow: " + narrow.createTextLine(null, 5) + " " + narrow.textLineCreationResult);
            var forced: TextLine = narrow.createTextLine(null, 5, 0, true);
            trace("fit something: " + forced.rawTextLength + " " + narrow.textLineCreationResult);
            var word: TextBlock = block("Incomprehensibilities");
            var split: TextLine = word.createTextLine(null, 60, 0, true);
            trace("one long word: " + split.rawTextLength + " " + word.textLineCreationResult + " width " +
                fixed(split.textWidth));
            // A word wider than the line is broken inside (an emergency
            // break) with or without fit; a word that fits before it breaks
            // as usual.
            var rest: TextLine = word.createTextLine(split, 60);
            trace("its next line: " + rest.rawTextLength + " " + word.textLineCreationResult + " width " +
                fixed(rest.textWidth));
            var pieces: Array = [];
            for (var piece: TextLine = word.createTextLine(null, 60); piece != null;
                 piece = word.createTextLine(piece, 60))
                pieces.push(piece.rawTextLength + (piece.textWidth <= 60 ? "" : " overflowing"));
            trace("the word in 60-pixel pieces: " + pieces.join(", ") + " " + word.textLineCreationResult);
            var sentence: TextBlock = block("Hello Incomprehensibilities");
            var first: TextLine = sentence.createTextLine(null, 60);
            trace("a word before it: " + first.rawTextLength + " " + sentence.textLineCreationResult);
            softHyphens();
            trace("width 0: " + wide.createTextLine(null, 0));
            attempt("width -1", function (): * { return wide.createTextLine(null, -1); });
            attempt("width too large", function (): * { return wide.createTextLine(null, 1000001); });
            var other: TextBlock = block("Other");
            var foreign: TextLine = other.createTextLine();
            attempt("previous line of another block", function (): * { return wide.createTextLine(foreign); });
            var empty: TextBlock = new TextBlock(new TextElement("", format()));
            var blank: TextLine = empty.createTextLine();
            trace("empty element: " + (blank != null) + " " + (blank ? blank.rawTextLength + " " + blank.atomCount +
                " " + fixed(blank.ascent) : "") + " " + empty.createTextLine(blank) + " " + empty.textLineCreationResult);
        }

        private function metrics(): void {
            var b: TextBlock = block("Hamburg");
            var l: TextLine = b.createTextLine();
            trace("metrics: ascent " + fixed(l.ascent) + " descent " + fixed(l.descent) + " height " +
                fixed(l.textHeight) + " width " + fixed(l.textWidth) + " unjustified " + fixed(l.unjustifiedTextWidth) +
                " specified " + l.specifiedWidth + " atoms " + l.atomCount);
            trace("totals: " + fixed(l.totalAscent) + " " + fixed(l.totalDescent) + " " + fixed(l.totalHeight));
            trace("baselines: " + ["roman", "ascent", "descent", "ideographicTop", "ideographicCenter",
                "ideographicBottom"].map(function (n: String, ...rest): String {
                    return fixed(l.getBaselinePosition(n));
                }).join(" "));
            attempt("baseline useDominantBaseline", function (): * { return l.getBaselinePosition("useDominantBaseline"); });
            var r: Rectangle = l.getAtomBounds(0);
            trace("atom 0: " + fixed(r.x) + " " + fixed(r.y) + " " + fixed(r.width) + " " + fixed(r.height) + " center " +
                fixed(l.getAtomCenter(0)) + " " + l.getAtomTextBlockBeginIndex(0) + "-" + l.getAtomTextBlockEndIndex(0) +
                " word " + l.getAtomWordBoundaryOnLeft(0) + " level " + l.getAtomBidiLevel(0) + " " +
                l.getAtomTextRotation(0));
            var last: Rectangle = l.getAtomBounds(l.atomCount - 1);
            trace("atoms end at the width: " + (fixed(last.right) == fixed(l.textWidth)));
            attempt("getAtomBounds(atomCount)", function (): * { return l.getAtomBounds(l.atomCount); });
            attempt("getAtomBounds(-1)", function (): * { return l.getAtomBounds(-1); });
            trace("atom at char 3: " + l.getAtomIndexAtCharIndex(3) + ", at 99: " + l.getAtomIndexAtCharIndex(99));
            trace("atom at point: " + l.getAtomIndexAtPoint(r.x + 1, -2) + ", missed: " + l.getAtomIndexAtPoint(500, 500));
            trace("graphic of atom 0: " + l.getAtomGraphic(0));
            var big: TextBlock = new TextBlock(new TextElement("Hamburg", format(40)));
            var fd: FontDescription = new FontDescription("DejaVu Sans");
            var fixedBase: TextBlock = new TextBlock(new TextElement("Hamburg", format(40)), null, null, "rotate0",
                "roman", 0, true, fd, 20);
            trace("baseline font: " + fixed(big.createTextLine().ascent) + " against " +
                fixed(fixedBase.createTextLine().ascent) + " = " + fixed(l.ascent));
            var rtl: TextBlock = block("\u05E9\u05DC\u05D5\u05DD");
            var r2: TextLine = rtl.createTextLine();
            var atoms: Array = [];
            for (var i: int = 0; i < r2.atomCount; i++)
                atoms.push(r2.getAtomTextBlockBeginIndex(i) + "-" + r2.getAtomTextBlockEndIndex(i) + "@" +
                    r2.getAtomBidiLevel(i) + ":" + fixed(r2.getAtomBounds(i).x));
            trace("right to left, left to right on the line: " + atoms.join(" "));
        }

        private function validity(): void {
            var b: TextBlock = block("one two three four five six");
            var made: Array = breakAll(b, 80);
            var l: TextLine = made[1];
            attempt("validity null", function (): * { l.validity = null; });
            attempt("validity possiblyInvalid on valid", function (): * { l.validity = "possiblyInvalid"; });
            attempt("validity bogus", function (): * { l.validity = "bogus"; });
            l.validity = "valid";
            trace("valid again: " + l.validity);
            made[2].validity = "invalid";
            trace("first invalid: " + (b.firstInvalidLine == made[2]));
            attempt("invalid to valid", function (): * { made[2].validity = "valid"; });
            made[2].validity = "static";
            trace("static: " + made[2].textBlock + " " + (made[2].previousLine == made[1]) + " " +
                (made[2].nextLine == made[3]));
            attempt("static to invalid", function (): * { made[2].validity = "invalid"; });
            attempt("createTextLine after a static line", function (): * { return b.createTextLine(made[2]); });
            var c: TextBlock = block("one two three four five six");
            var m: Array = breakAll(c, 80);
            c.baselineZero = "ascent";
            trace("baselineZero keeps lines: " + lines(c));
            c.bidiLevel = 1;
            trace("bidiLevel: " + lines(c) + " " + c.textLineCreationResult);
            var d: TextBlock = block("alpha beta gamma delta");
            var n: Array = breakAll(d, 80);
            n[1].validity = "invalid";
            trace("dump of an invalid line: " + n[1].dump());
            attempt("word boundary on an invalid line", function (): * { return d.findNextWordBoundary(n[1].textBlockBeginIndex); });
        }

        private function invalidation(): void {
            var f: ElementFormat = format();
            var e: TextElement = new TextElement("one two three four five six", f);
            var b: TextBlock = new TextBlock(e);
            var made: Array = breakAll(b, 80);
            trace("made: " + lines(b));
            var again: TextLine = b.createTextLine(made[0], 80);
            trace("same range again: " + lines(b) + " " + (again == b.firstLine.nextLine) + " " +
                made[1].validity + " " + made[1].textBlock);
            var wider: TextLine = b.createTextLine(made[0], 120);
            trace("a wider second line: " + lines(b));
            e.replaceText(8, 13, "THREE");
            trace("replaceText in line 2: " + lines(b) + " " + b.textLineCreationResult);
            breakAll(b, 80);
            trace("rebroken: " + lines(b));
            e.text = "one two three four five six seven";
            trace("set text: " + lines(b));
            var x: TextElement = new TextElement("one two three four five six", format());
            var xb: TextBlock = new TextBlock(x);
            breakAll(xb, 80);
            x.elementFormat = format(10);
            trace("set elementFormat: " + lines(xb));
            breakAll(xb, 80);
            trace("rebroken at 10: " + lines(xb));
            var grp: GroupElement = new GroupElement(elements(new TextElement("aaa bbb ccc", format()),
                new TextElement(" ddd eee fff", format())));
            var gb: TextBlock = new TextBlock(grp);
            breakAll(gb, 80);
            trace("group lines: " + lines(gb));
            grp.replaceElements(1, 2, elements(new TextElement(" DDD", format())));
            trace("replaceElements: " + lines(gb));
        }

        private function releaseAndReuse(): void {
            var b: TextBlock = block("one two three four five six seven eight");
            var made: Array = breakAll(b, 80);
            trace("before release: " + lines(b));
            b.releaseLines(made[3], made[1]);
            trace("releaseLines(b, a): " + lines(b) + " released " + made[1].textBlock + " " + made[2].validity +
                " " + made[2].nextLine);
            attempt("releaseLines null", function (): * { b.releaseLines(null, made[0]); });
            attempt("releaseLines not listed", function (): * { b.releaseLines(made[1], made[0]); });
            var c: TextBlock = block("reuse me please");
            var l: TextLine = c.createTextLine(null, 1000);
            l.userData = "kept";
            var r: TextLine = c.recreateTextLine(l, null, 1000);
            trace("recreate: " + (r == l) + " " + r.userData + " " + lines(c));
            attempt("recreate null", function (): * { return c.recreateTextLine(null); });
            attempt("recreate as its own previous", function (): * { return c.recreateTextLine(l, l); });
            c.content = null;
            trace("recreate without content: " + c.recreateTextLine(l) + " " + l.validity + " " + (l.textBlock == c) +
                " " + c.firstLine + " " + l.rawTextLength);
        }

        private function lookups(): void {
            var b: TextBlock = block("one two three four five six");
            var first: TextLine = b.createTextLine(null, 80);
            var second: TextLine = b.createTextLine(first, 80);
            trace("line at 0: " + (b.getTextLineAtCharIndex(0) == first) + ", past the last line: " +
                (b.getTextLineAtCharIndex(25) == second));
            attempt("line at the length", function (): * { return b.getTextLineAtCharIndex(27); });
            attempt("line at -1", function (): * { return b.getTextLineAtCharIndex(-1); });
            trace("words: " + b.findNextWordBoundary(0) + " " + b.findNextWordBoundary(3) + " " +
                b.findPreviousWordBoundary(6) + " " + b.findPreviousWordBoundary(4));
            trace("atoms: " + b.findNextAtomBoundary(0) + " " + b.findPreviousAtomBoundary(5));
            attempt("word boundary at the length", function (): * { return b.findNextWordBoundary(27); });
            var d: TextBlock = block("Hi there");
            var one: TextLine = d.createTextLine();
            trace("line dump:\n" + one.dump());
            trace("block dump:\n" + d.dump());
        }

        private function failures(): void {
            var b: TextBlock = new TextBlock(new TextElement("ab\uD800cd", format()));
            trace("unpaired surrogate: " + b.createTextLine());
            var n: TextBlock = new TextBlock(new TextElement("no format", null));
            trace("null format: " + n.createTextLine());
            var g: TextBlock = new TextBlock(new GroupElement(elements(new TextElement("a", format()),
                new GraphicElement(null, 10, 10, format()), new TextElement("b", format()))));
            var gl: TextLine = g.createTextLine();
            trace("graphic without graphic: " + gl.rawTextLength + " atoms " + gl.atomCount);
            var blank: FontDescription = new FontDescription("NoSuchFont, , DejaVu Sans");
            var s: TextBlock = new TextBlock(new TextElement("Hamburg", new ElementFormat(blank, 20)));
            trace("blank middle font name: " + fixed(s.createTextLine().textWidth));
            var fallback: String = block("Hi \u65E5\u672C").createTextLine().dump();
            trace("characters DejaVu Sans lacks: " + (fallback.indexOf("fontName='Noto Sans CJK") > 0) + " " +
                (fallback.indexOf("fontName='DejaVu Sans'") > 0));
        }
    }
}
