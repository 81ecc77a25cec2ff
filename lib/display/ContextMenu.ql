package vantel.ui {
    import vantel.display.NativeMenu;
    import vantel.display.NativeMenuItem;
    import vantel.display.Stage;
    import vantel.net.URLRequest;

    // The context menu of an interactive object. This platform shows no
    // context menus: every member answers a fixed value and keeps nothing.
    [native(cls="ContextMenuClass", instance="ContextMenuObject", gc="exact", methods="auto")]
    public final class ContextMenu extends NativeMenu {
        public function ContextMenu() {
            super();
        }

        public static function get isSupported(): Boolean {
            return false;
        }

        // Also called by the runtime.
        public function hideBuiltInItems(): void {}

        // A new object on every read: nothing set on one is kept.
        public function get builtInItems(): ContextMenuBuiltInItems {
            return new ContextMenuBuiltInItems();
        }
        public function set builtInItems(value: ContextMenuBuiltInItems): void {}
        public function get customItems(): Array {
            return null;
        }
        public function set customItems(value: Array): void {}

        override public function get numItems(): int {
            return 0;
        }
        override public function get items(): Array {
            return null;
        }
        override public function set items(value: Array): void {}
        override public function addItemAt(item: NativeMenuItem, index: int): NativeMenuItem {
            return null;
        }
        override public function containsItem(item: NativeMenuItem): Boolean {
            return false;
        }
        override public function getItemAt(index: int): NativeMenuItem {
            return null;
        }
        override public function removeItemAt(index: int): NativeMenuItem {
            return null;
        }
        override public function getItemIndex(item: NativeMenuItem): int {
            return -1;
        }
        override public function removeAllItems(): void {}

        public function get link(): URLRequest {
            return null;
        }
        public function set link(value: URLRequest): void {}
        public function get clipboardMenu(): Boolean {
            return false;
        }
        public function set clipboardMenu(value: Boolean): void {}
        public function get clipboardItems(): ContextMenuClipboardItems {
            var items: ContextMenuClipboardItems = new ContextMenuClipboardItems();
            items.selectAll = false;
            return items;
        }
        public function set clipboardItems(value: ContextMenuClipboardItems): void {}

        override public function display(stage: Stage, stageX: Number, stageY: Number): void {}

        override public function clone(): NativeMenu {
            return new ContextMenu();
        }

        // Called by the runtime.
        public function configureCustomItems(items: Array, builtIn: Boolean, clipboard: Boolean,
                                             clipboardItems: ContextMenuClipboardItems): Array {
            return null;
        }
    }
}
