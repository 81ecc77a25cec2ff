package vantel.ui {
    // The built-in items of a context menu: every flag reads false and
    // none is kept.
    public final class ContextMenuBuiltInItems {
        public function ContextMenuBuiltInItems() {
            super();
        }

        public function get save(): Boolean {
            return false;
        }
        public function set save(value: Boolean): void {}
        public function get zoom(): Boolean {
            return false;
        }
        public function set zoom(value: Boolean): void {}
        public function get quality(): Boolean {
            return false;
        }
        public function set quality(value: Boolean): void {}
        public function get play(): Boolean {
            return false;
        }
        public function set play(value: Boolean): void {}
        public function get loop(): Boolean {
            return false;
        }
        public function set loop(value: Boolean): void {}
        public function get rewind(): Boolean {
            return false;
        }
        public function set rewind(value: Boolean): void {}
        public function get forwardAndBack(): Boolean {
            return false;
        }
        public function set forwardAndBack(value: Boolean): void {}
        public function get print(): Boolean {
            return false;
        }
        public function set print(value: Boolean): void {}
    }
}
