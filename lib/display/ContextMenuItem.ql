package vantel.ui {
    import vantel.display.NativeMenuItem;

    // An item of a context menu; like the menu it keeps nothing.
    [native(cls="ContextMenuItemClass", instance="ContextMenuItemObject", gc="exact", methods="auto")]
    public final class ContextMenuItem extends NativeMenuItem {
        public function ContextMenuItem(caption: String, separatorBefore: Boolean = false, enabled: Boolean = true,
                                        visible: Boolean = true) {
            super();
        }

        public function get caption(): String {
            return null;
        }
        public function set caption(value: String): void {}
        public function get separatorBefore(): Boolean {
            return false;
        }
        public function set separatorBefore(value: Boolean): void {}
        public function get visible(): Boolean {
            return false;
        }
        public function set visible(value: Boolean): void {}

        // The caption is the receiver's label, read through its getter.
        override public function clone(): NativeMenuItem {
            return new ContextMenuItem(this.label);
        }
    }
}
