// The icons the application and its windows show: the dock icon, the
// system-tray icon and a window's icon, over the abstract InteractiveIcon
// whose members only its subclasses implement.
package vantel.desktop {
    import vantel.display.NativeMenu;
    import vantel.errors.IllegalOperationError;

    public class InteractiveIcon extends Icon {
        public function InteractiveIcon() {
            super();
        }

        override public function get bitmaps(): Array {
            Error.throwError(IllegalOperationError, 2071);
            return null;
        }
        override public function set bitmaps(value: Array): void {
            Error.throwError(IllegalOperationError, 2071);
        }
        public function get width(): int {
            Error.throwError(IllegalOperationError, 2071);
            return 0;
        }
        public function get height(): int {
            Error.throwError(IllegalOperationError, 2071);
            return 0;
        }
    }

    [native(cls="DockIconClass", instance="DockIconObject", gc="exact", methods="auto")]
    public class DockIcon extends InteractiveIcon {
        public function DockIcon() {
            super();
        }

        override public native function get bitmaps(): Array;
        override public native function set bitmaps(value: Array): void;
        override public native function get width(): int;
        override public native function get height(): int;
        public native function get menu(): NativeMenu;
        public native function set menu(value: NativeMenu): void;
        public native function bounce(priority: String = "informational"): void;
    }

    [native(cls="WindowIconClass", instance="WindowIconObject", gc="exact", methods="auto")]
    public class NativeWindowIcon extends InteractiveIcon {
        public function NativeWindowIcon() {
            super();
        }

        override public native function get bitmaps(): Array;
        override public native function set bitmaps(value: Array): void;
        override public native function get width(): int;
        override public native function get height(): int;
    }

    [native(cls="SystemTrayIconClass", instance="SystemTrayIconObject", gc="exact", methods="auto")]
    public class SystemTrayIcon extends InteractiveIcon {
        public static const MAX_TIP_LENGTH: Number = 63;

        public function SystemTrayIcon() {
            super();
        }

        override public native function get bitmaps(): Array;
        override public native function set bitmaps(value: Array): void;
        override public native function get width(): int;
        override public native function get height(): int;
        public native function get tooltip(): String;
        public native function set tooltip(value: String): void;
        public native function get menu(): NativeMenu;
        public native function set menu(value: NativeMenu): void;
    }
}
