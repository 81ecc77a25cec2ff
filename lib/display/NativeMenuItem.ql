package vantel.display {
    import vantel.events.EventDispatcher;
    import vantel.events.KeyboardEvent;

    // An item of a native menu. Like the menu it keeps nothing: the
    // constructor's label and separator flag are dropped, every setter
    // discards its value and every getter answers a fixed value.
    [native(cls="MenuItemClass", instance="MenuItemObject", gc="exact", methods="auto")]
    public class NativeMenuItem extends EventDispatcher {
        public function NativeMenuItem(label: String = "", isSeparator: Boolean = false) {
            super();
        }

        public function get menu(): NativeMenu {
            return null;
        }
        public function get name(): String {
            return null;
        }
        public function set name(value: String): void {}
        public function get isSeparator(): Boolean {
            return false;
        }
        public function get checked(): Boolean {
            return false;
        }
        public function set checked(value: Boolean): void {}
        public function get label(): String {
            return null;
        }
        public function set label(value: String): void {}
        public function get keyEquivalent(): String {
            return null;
        }
        public function set keyEquivalent(value: String): void {}
        public function get keyEquivalentModifiers(): Array {
            return null;
        }
        public function set keyEquivalentModifiers(value: Array): void {}
        public function get mnemonicIndex(): int {
            return 0;
        }
        public function set mnemonicIndex(value: int): void {}
        public function get submenu(): NativeMenu {
            return null;
        }
        public function set submenu(value: NativeMenu): void {}
        public function get data(): Object {
            return null;
        }
        public function set data(value: Object): void {}
        public function get enabled(): Boolean {
            return false;
        }
        public function set enabled(value: Boolean): void {}

        public function clone(): NativeMenuItem {
            return new NativeMenuItem();
        }

        // The same text for every item: no property is read.
        override public function toString(): String {
            return "[" + "NativeMenuItem" + " label=null" + " keyEquivalent=null" + " keyEquivalentChar=0" +
                " keyEquivalentModifiers=null" + "]";
        }

        public function willPerformKeyEquivalent(event: KeyboardEvent): Boolean {
            return false;
        }
        public function performKeyEquivalent(event: KeyboardEvent, index: int): Boolean {
            return false;
        }
    }
}
