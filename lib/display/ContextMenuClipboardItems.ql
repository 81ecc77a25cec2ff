package vantel.ui {
    // The clipboard items of a context menu: every flag reads false and
    // none is kept.
    public final class ContextMenuClipboardItems {
        public function ContextMenuClipboardItems() {
            super();
        }

        public function get cut(): Boolean {
            return false;
        }
        public function set cut(value: Boolean): void {}
        public function get copy(): Boolean {
            return false;
        }
        public function set copy(value: Boolean): void {}
        public function get paste(): Boolean {
            return false;
        }
        public function set paste(value: Boolean): void {}
        public function get clear(): Boolean {
            return false;
        }
        public function set clear(value: Boolean): void {}
        public function get selectAll(): Boolean {
            return false;
        }
        public function set selectAll(value: Boolean): void {}

        public function clone(): ContextMenuClipboardItems {
            return null;
        }
    }
}
