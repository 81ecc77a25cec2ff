package {
    // Input-method clients of the bridge tests: one answers fixed ranges
    // and texts and records what it was asked, one throws from its getters.
    public class ImeClient {
        public var text: String = "abc";
        public var calls: Array = [];

        public function get compositionStartIndex(): int {
            return 2;
        }
        public function get compositionEndIndex(): int {
            return 5;
        }
        public function get verticalTextLayout(): * {
            return "yes";
        }
        public function get selectionAnchorIndex(): int {
            return 7;
        }
        public function get selectionActiveIndex(): int {
            return 3;
        }
        public function getTextInRange(start: int, end: int): String {
            calls.push("getTextInRange " + start + " " + end);
            return text;
        }
        public function getTextBounds(start: int, end: int): * {
            return null;
        }
        public function updateComposition(text: String, attributes: *, start: int, end: int): void {
            calls.push("updateComposition " + text + " " + attributes + " " + start + " " + end);
        }
        public function confirmComposition(text: String, preserveSelection: Boolean): void {
            calls.push("confirmComposition " + text + " " + preserveSelection);
        }
        public function selectRange(anchor: int, active: int): void {
            calls.push("selectRange " + anchor + " " + active);
        }
    }
}
