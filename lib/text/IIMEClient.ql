package vantel.text.ime {
    import vantel.geom.Rectangle;

    // What an input method asks of the text component it composes into.
    public interface IIMEClient {
        function updateComposition(text: String, attributes: Vector.<CompositionAttributeRange>,
                                   compositionStartIndex: int, compositionEndIndex: int): void;
        function confirmComposition(text: String = null, preserveSelection: Boolean = false): void;
        function getTextBounds(startIndex: int, endIndex: int): Rectangle;
        function selectRange(anchorIndex: int, activeIndex: int): void;
        function getTextInRange(startIndex: int, endIndex: int): String;
        function get compositionStartIndex(): int;
        function get compositionEndIndex(): int;
        function get verticalTextLayout(): Boolean;
        function get selectionAnchorIndex(): int;
        function get selectionActiveIndex(): int;
    }
}
