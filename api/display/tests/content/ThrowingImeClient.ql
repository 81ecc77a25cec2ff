package {
    // An input-method client whose getters throw.
    public class ThrowingImeClient {
        public function get compositionStartIndex(): int {
            throw new Error("no composition");
        }
        public function get compositionEndIndex(): int {
            return 5;
        }
        public function get verticalTextLayout(): Boolean {
            throw new Error("no layout");
        }
    }
}
