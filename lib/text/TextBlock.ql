package vantel.text.engine {
    import vantel.display.DisplayObject;
    import vantel.display.DisplayObjectContainer;
    import vantel.events.EventDispatcher;
    import vantel.geom.Rectangle;
    import vantel.display.NativeMenu;
    import vantel.errors.IllegalOperationError;

    // A tree of content elements broken into text lines, one line per call,
    // each at most as wide as asked. The justifier and the tab stops it keeps
    // are copies that script never reaches.
    [native(cls="TextBlockClass", instance="TextBlockObject", gc="exact", methods="auto")]
    public final class TextBlock {
        public function TextBlock(content: ContentElement = null, tabStops: Vector.<TabStop> = null,
                                  textJustifier: TextJustifier = null, lineRotation: String = "rotate0",
                                  baselineZero: String = "roman", bidiLevel: int = 0,
                                  applyNonLinearFontScaling: Boolean = true,
                                  baselineFontDescription: FontDescription = null, baselineFontSize: Number = 12) {
            userData = undefined;
            super();
            if (content != null) this.content = content;
            if (tabStops != null) this.tabStops = tabStops;
            if (textJustifier == null) textJustifier = TextJustifier.getJustifierForLocale("en");
            this.textJustifier = textJustifier;
            this.lineRotation = lineRotation;
            if (baselineZero != null && baselineZero != "") this.baselineZero = baselineZero;
            this.bidiLevel = bidiLevel;
            this.applyNonLinearFontScaling = applyNonLinearFontScaling;
            if (baselineFontDescription != null) {
                this.baselineFontDescription = baselineFontDescription;
                this.baselineFontSize = baselineFontSize;
            }
        }

        public native function get userData(): *;
        public native function set userData(value: *): void;
        public native function get applyNonLinearFontScaling(): Boolean;
        public native function set applyNonLinearFontScaling(value: Boolean): void;
        public native function get baselineFontDescription(): FontDescription;
        public native function set baselineFontDescription(value: FontDescription): void;
        public native function get baselineFontSize(): Number;
        public native function set baselineFontSize(value: Number): void;
        public native function get baselineZero(): String;
        public native function set baselineZero(value: String): void;
        public native function get content(): ContentElement;
        public native function set content(value: ContentElement): void;
        public native function get bidiLevel(): int;
        public native function set bidiLevel(value: int): void;
        public native function get lineRotation(): String;
        public native function set lineRotation(value: String): void;
        public native function get firstInvalidLine(): TextLine;
        public native function get firstLine(): TextLine;
        public native function get lastLine(): TextLine;
        public native function get textLineCreationResult(): String;
        private native function getTextJustifier(): TextJustifier;
        private native function setTextJustifier(value: TextJustifier): void;
        private native function getTabStops(): Vector.<TabStop>;
        private native function setTabStops(value: Vector.<TabStop>): void;
        public native function findNextAtomBoundary(afterCharIndex: int): int;
        public native function findPreviousAtomBoundary(beforeCharIndex: int): int;
        public native function findNextWordBoundary(afterCharIndex: int): int;
        public native function findPreviousWordBoundary(beforeCharIndex: int): int;
        public native function getTextLineAtCharIndex(charIndex: int): TextLine;
        public native function releaseLineCreationData(): void;
        public native function releaseLines(firstLine: TextLine, lastLine: TextLine): void;
        public native function dump(): String;
        private native function DoCreateTextLine(previousLine: TextLine, width: Number, lineOffset: Number = 0,
                                                 fitSomething: Boolean = false,
                                                 reuseLine: TextLine = null): TextLine;

        public function get textJustifier(): TextJustifier {
            return getTextJustifier().clone();
        }

        public function set textJustifier(value: TextJustifier): void {
            setTextJustifier(value != null ? value.clone() : null);
        }

        private static function copyTabStops(value: Vector.<TabStop>): Vector.<TabStop> {
            var copy: Vector.<TabStop> = new Vector.<TabStop>();
            for (var i: int = 0; i < value.length; i++) {
                var t: TabStop = value[i];
                copy.push(t == null ? null : new TabStop(t.alignment, t.position, t.decimalAlignmentToken));
            }
            return copy;
        }

        public function get tabStops(): Vector.<TabStop> {
            var stored: Vector.<TabStop> = getTabStops();
            return stored == null ? null : copyTabStops(stored);
        }

        public function set tabStops(value: Vector.<TabStop>): void {
            setTabStops(value == null ? null : copyTabStops(value));
        }

        private function checkPrevious(previousLine: TextLine): void {
            if (previousLine == null) return;
            if (previousLine.validity != TextLineValidity.VALID)
                Error.throwError(ArgumentError, 2004, "previousLine");
            if (previousLine.textBlock != this) Error.throwError(ArgumentError, 2004, "previousLine");
        }

        private static function checkWidth(width: Number, fitSomething: Boolean): void {
            if ((width < 0 && !fitSomething) || width > TextLine.MAX_LINE_WIDTH)
                Error.throwError(ArgumentError, 2004, "width");
        }

        public function createTextLine(previousLine: TextLine = null, width: Number = 1000000,
                                       lineOffset: Number = 0, fitSomething: Boolean = false): TextLine {
            if (content == null) return null;
            checkPrevious(previousLine);
            checkWidth(width, fitSomething);
            if (width == 0 && !fitSomething) return null;
            return DoCreateTextLine(previousLine, width, lineOffset, fitSomething, null);
        }

        public function recreateTextLine(textLine: TextLine, previousLine: TextLine = null, width: Number = 1000000,
                                         lineOffset: Number = 0, fitSomething: Boolean = false): TextLine {
            if (textLine == null) Error.throwError(ArgumentError, 2004, "textLine");
            checkPrevious(previousLine);
            if (previousLine != null && previousLine == textLine)
                Error.throwError(ArgumentError, 2004, "previousLine");
            checkWidth(width, fitSomething);
            textLine.userData = null;
            return DoCreateTextLine(previousLine, width, lineOffset, fitSomething, textLine);
        }
    }

    // One line a text block made: its metrics, its atoms (the clusters of
    // its glyphs) and its place in the block's list of lines.
    [native(cls="TextLineClass", instance="TextLineObject", gc="exact", methods="auto")]
    public final class TextLine extends DisplayObjectContainer {
        public static const MAX_LINE_WIDTH: int = 1000000;

        public function TextLine() {
            userData = undefined;
            super();
        }

        public native function get userData(): *;
        public native function set userData(value: *): void;
        public native function get textBlock(): TextBlock;
        public native function get hasGraphicElement(): Boolean;
        public native function get hasTabs(): Boolean;
        public native function get nextLine(): TextLine;
        public native function get previousLine(): TextLine;
        public native function get ascent(): Number;
        public native function get descent(): Number;
        public native function get textHeight(): Number;
        public native function get textWidth(): Number;
        public native function get totalAscent(): Number;
        public native function get totalDescent(): Number;
        public native function get totalHeight(): Number;
        public native function get textBlockBeginIndex(): int;
        public native function get rawTextLength(): int;
        public native function get specifiedWidth(): Number;
        public native function get unjustifiedTextWidth(): Number;
        public native function get atomCount(): int;
        public native function get mirrorRegions(): Vector.<TextLineMirrorRegion>;
        public native function get validity(): String;
        public native function set validity(value: String): void;
        public native function getAtomIndexAtPoint(stageX: Number, stageY: Number): int;
        public native function getAtomIndexAtCharIndex(charIndex: int): int;
        public native function getAtomBounds(atomIndex: int): Rectangle;
        public native function getAtomBidiLevel(atomIndex: int): int;
        public native function getAtomTextRotation(atomIndex: int): String;
        public native function getAtomTextBlockBeginIndex(atomIndex: int): int;
        public native function getAtomTextBlockEndIndex(atomIndex: int): int;
        public native function getAtomCenter(atomIndex: int): Number;
        public native function getAtomWordBoundaryOnLeft(atomIndex: int): Boolean;
        public native function getAtomGraphic(atomIndex: int): DisplayObject;
        public native function getBaselinePosition(baseline: String): Number;
        public native function dump(): String;

        override public function set focusRect(value: Object): void {
            Error.throwError(IllegalOperationError, 2181);
        }

        override public function set tabChildren(value: Boolean): void {
            Error.throwError(IllegalOperationError, 2181);
        }

        override public function set tabEnabled(value: Boolean): void {
            Error.throwError(IllegalOperationError, 2181);
        }

        override public function set tabIndex(value: int): void {
            Error.throwError(IllegalOperationError, 2181);
        }

        override public function set contextMenu(value: NativeMenu): void {
            Error.throwError(IllegalOperationError, 2181);
        }

        public function getMirrorRegion(mirror: EventDispatcher): TextLineMirrorRegion {
            var regions: Vector.<TextLineMirrorRegion> = mirrorRegions;
            if (regions == null) return null;
            for (var i: int = 0; i < regions.length; i++)
                if (regions[i].mirror == mirror) return regions[i];
            return null;
        }

        public function flushAtomData(): void {
        }
    }

    // A rectangle of a line that belongs to an element with an event mirror.
    [native(cls="TextLineMirrorRegionClass", instance="TextLineMirrorRegionObject", gc="exact", methods="auto")]
    public final class TextLineMirrorRegion {
        public function TextLineMirrorRegion() {
            super();
        }

        public native function get textLine(): TextLine;
        public native function get nextRegion(): TextLineMirrorRegion;
        public native function get previousRegion(): TextLineMirrorRegion;
        public native function get mirror(): EventDispatcher;
        public native function get element(): ContentElement;
        public native function get bounds(): Rectangle;
    }
}
