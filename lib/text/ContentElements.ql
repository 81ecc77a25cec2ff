package vantel.text.engine {
    import vantel.display.DisplayObject;
    import vantel.events.EventDispatcher;
    import vantel.utils.getQualifiedClassName;

    // An element of a text block's content: text, a graphic or a group of
    // elements. Only its three subclasses are made.
    [native(cls="ContentElementClass", instance="ContentElementObject", gc="exact", methods="auto")]
    public class ContentElement {
        public static const GRAPHIC_ELEMENT: uint = 0xFDEF;


        public function ContentElement(elementFormat: ElementFormat = null, eventMirror: EventDispatcher = null,
                                       textRotation: String = "rotate0") {
            userData = undefined;
            super();
            if (getQualifiedClassName(this) == "vantel.text.engine::ContentElement")
                Error.throwError(ArgumentError, 2012, "ContentElement");
            this.elementFormat = elementFormat;
            this.eventMirror = eventMirror;
            this.textRotation = textRotation;
        }

        // A value kept for the script's own use.
        public native function get userData(): *;
        public native function set userData(value: *): void;
        public native function get textBlock(): TextBlock;
        public native function get textBlockBeginIndex(): int;
        public native function get groupElement(): GroupElement;
        public native function get rawText(): String;
        public native function get text(): String;
        public native function get elementFormat(): ElementFormat;
        public native function set elementFormat(value: ElementFormat): void;
        public native function get eventMirror(): EventDispatcher;
        public native function set eventMirror(value: EventDispatcher): void;
        public native function get textRotation(): String;
        public native function set textRotation(value: String): void;
    }

    [native(cls="TextElementClass", instance="TextElementObject", gc="exact", methods="auto")]
    public final class TextElement extends ContentElement {
        public function TextElement(text: String = null, elementFormat: ElementFormat = null,
                                    eventMirror: EventDispatcher = null, textRotation: String = "rotate0") {
            super(elementFormat, eventMirror, textRotation);
            this.text = text;
        }

        public native function set text(value: String): void;
        public native function replaceText(beginIndex: int, endIndex: int, newText: String): void;
    }

    [native(cls="GraphicElementClass", instance="GraphicElementObject", gc="exact", methods="auto")]
    public final class GraphicElement extends ContentElement {
        public function GraphicElement(graphic: DisplayObject = null, elementWidth: Number = 15,
                                       elementHeight: Number = 15, elementFormat: ElementFormat = null,
                                       eventMirror: EventDispatcher = null, textRotation: String = "rotate0") {
            super(elementFormat, eventMirror, textRotation);
            this.elementWidth = elementWidth;
            this.elementHeight = elementHeight;
            this.graphic = graphic;
        }

        public native function get graphic(): DisplayObject;
        public native function set graphic(value: DisplayObject): void;
        public native function get elementHeight(): Number;
        public native function set elementHeight(value: Number): void;
        public native function get elementWidth(): Number;
        public native function set elementWidth(value: Number): void;
    }

    [native(cls="GroupElementClass", instance="GroupElementObject", gc="exact", methods="auto")]
    public final class GroupElement extends ContentElement {
        public function GroupElement(elements: Vector.<ContentElement> = null, elementFormat: ElementFormat = null,
                                     eventMirror: EventDispatcher = null, textRotation: String = "rotate0") {
            super(elementFormat, eventMirror, textRotation);
            setElements(elements);
        }

        public native function get elementCount(): int;
        public native function getElementAt(index: int): ContentElement;
        public native function setElements(value: Vector.<ContentElement>): void;
        public native function groupElements(beginIndex: int, endIndex: int): GroupElement;
        public native function ungroupElements(groupIndex: int): void;
        public native function mergeTextElements(beginIndex: int, endIndex: int): TextElement;
        public native function splitTextElement(elementIndex: int, splitIndex: int): TextElement;
        public native function replaceElements(beginIndex: int, endIndex: int,
                                               newElements: Vector.<ContentElement>): Vector.<ContentElement>;
        public native function getElementAtCharIndex(charIndex: int): ContentElement;

        public function getElementIndex(element: ContentElement): int {
            for (var i: int = 0; i < elementCount; i++)
                if (getElementAt(i) == element) return i;
            return -1;
        }
    }
}
