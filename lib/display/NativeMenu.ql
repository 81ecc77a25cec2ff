package vantel.display {
    import vantel.events.EventDispatcher;
    import vantel.events.KeyboardEvent;
    import vantel.events.MouseEvent;

    // A menu of the operating system. This platform has no native menus:
    // every member answers a fixed value and keeps nothing, and no menu
    // event is ever sent.
    [native(cls="MenuClass", instance="MenuObject", gc="exact", methods="auto")]
    public class NativeMenu extends EventDispatcher {
        public function NativeMenu() {
            super();
        }

        public static function get isSupported(): Boolean {
            return false;
        }

        public function get parent(): NativeMenu {
            return null;
        }
        public function get numItems(): int {
            return 0;
        }
        public function get items(): Array {
            return null;
        }
        public function set items(value: Array): void {}

        public function addItem(item: NativeMenuItem): NativeMenuItem {
            return null;
        }
        public function addItemAt(item: NativeMenuItem, index: int): NativeMenuItem {
            return null;
        }
        public function containsItem(item: NativeMenuItem): Boolean {
            return false;
        }
        public function getItemAt(index: int): NativeMenuItem {
            return null;
        }
        public function getItemByName(name: String): NativeMenuItem {
            return null;
        }
        public function removeItem(item: NativeMenuItem): NativeMenuItem {
            return null;
        }
        public function removeItemAt(index: int): NativeMenuItem {
            return null;
        }
        public function removeAllItems(): void {}
        public function getItemIndex(item: NativeMenuItem): int {
            return -1;
        }
        public function setItemIndex(item: NativeMenuItem, index: int): void {}
        public function addSubmenuAt(submenu: NativeMenu, index: int, label: String): NativeMenuItem {
            return null;
        }
        public function addSubmenu(submenu: NativeMenu, label: String): NativeMenuItem {
            return null;
        }
        public function display(stage: Stage, stageX: Number, stageY: Number): void {}

        public function clone(): NativeMenu {
            return new NativeMenu();
        }

        public function dispatchContextMenuSelect(event: MouseEvent): * {
            return undefined;
        }

        // Asked by the runtime before and while it handles a key equivalent.
        public function willPerformKeyEquivalent(event: KeyboardEvent): Boolean {
            return false;
        }
        public function performKeyEquivalent(event: KeyboardEvent, index: int): Boolean {
            return false;
        }
    }
}
