package vantel.events {
    import vantel.desktop.Clipboard;
    import vantel.desktop.NativeDragOptions;
    import vantel.display.InteractiveObject;

    // ---- ContextMenuEvent declaration: written by gen-event-classes.py
    // A context menu is about to open or one of its items was chosen, with
    // the interactive object under the pointer and the menu's owner.
    public class ContextMenuEvent extends Event {
        public static const MENU_ITEM_SELECT: String = "menuItemSelect";
        public static const MENU_SELECT: String = "menuSelect";

        private var m_mouseTarget: InteractiveObject;
        private var m_contextMenuOwner: InteractiveObject;
        private var m_isMouseTargetInaccessible: Boolean;

        public function ContextMenuEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, mouseTarget: InteractiveObject = null, contextMenuOwner: InteractiveObject = null) {
            super(type, bubbles, cancelable);
            m_mouseTarget = mouseTarget;
            m_contextMenuOwner = contextMenuOwner;
        }
    // ---- End of ContextMenuEvent declaration

        // ---- ContextMenuEvent members: written by gen-event-classes.py
        public function get mouseTarget(): InteractiveObject {
            return m_mouseTarget;
        }
        public function set mouseTarget(value: InteractiveObject): void {
            m_mouseTarget = value;
        }
        public function get contextMenuOwner(): InteractiveObject {
            return m_contextMenuOwner;
        }
        public function set contextMenuOwner(value: InteractiveObject): void {
            m_contextMenuOwner = value;
        }
        [API("662")]
        [Version("10")]
        public function get isMouseTargetInaccessible(): Boolean {
            return m_isMouseTargetInaccessible;
        }
        [API("662")]
        [Version("10")]
        public function set isMouseTargetInaccessible(value: Boolean): void {
            m_isMouseTargetInaccessible = value;
        }

        override public function clone(): Event {
            return new ContextMenuEvent(type, bubbles, cancelable, m_mouseTarget, m_contextMenuOwner);
        }

        override public function toString(): String {
            return formatToString("ContextMenuEvent", "type", "bubbles", "cancelable", "eventPhase", "mouseTarget", "contextMenuOwner");
        }
        // ---- End of ContextMenuEvent members
    }

    // ---- NativeDragEvent declaration: written by gen-event-classes.py
    // A step of a drag-and-drop gesture, with the dragged data, the allowed
    // actions and the chosen one; the button is down except on the drop and
    // the completion.
    public class NativeDragEvent extends MouseEvent {
        public static const NATIVE_DRAG_ENTER: String = "nativeDragEnter";
        public static const NATIVE_DRAG_OVER: String = "nativeDragOver";
        public static const NATIVE_DRAG_DROP: String = "nativeDragDrop";
        public static const NATIVE_DRAG_EXIT: String = "nativeDragExit";
        public static const NATIVE_DRAG_START: String = "nativeDragStart";
        public static const NATIVE_DRAG_UPDATE: String = "nativeDragUpdate";
        public static const NATIVE_DRAG_COMPLETE: String = "nativeDragComplete";

        public var clipboard: Clipboard;
        public var allowedActions: NativeDragOptions;
        public var dropAction: String;

        public function NativeDragEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = true, localX: Number = undefined, localY: Number = undefined, relatedObject: InteractiveObject = null, clipboard: Clipboard = null, allowedActions: NativeDragOptions = null, dropAction: String = null, controlKey: Boolean = false, altKey: Boolean = false, shiftKey: Boolean = false, commandKey: Boolean = false) {
            super(type, bubbles, cancelable, localX, localY, relatedObject);
            buttonDown = type != NATIVE_DRAG_DROP && type != NATIVE_DRAG_COMPLETE;
            this.clipboard = clipboard;
            this.allowedActions = allowedActions;
            this.dropAction = dropAction;
            this.controlKey = controlKey;
            this.altKey = altKey;
            this.shiftKey = shiftKey;
            this.commandKey = commandKey;
        }
    // ---- End of NativeDragEvent declaration

        // ---- NativeDragEvent members: written by gen-event-classes.py
        override public function clone(): Event {
            return new NativeDragEvent(type, bubbles, cancelable, localX, localY, relatedObject, clipboard, allowedActions, dropAction, controlKey, altKey, shiftKey, commandKey);
        }

        override public function toString(): String {
            return formatToString("NativeDragEvent", "type", "bubbles", "cancelable", "localX", "localY", "stageX", "stageY", "relatedObject", "clipboard", "allowedActions", "dropAction", "controlKey", "altKey", "shiftKey", "commandKey");
        }
        // ---- End of NativeDragEvent members
    }

    // ---- ScreenMouseEvent declaration: written by gen-event-classes.py
    // A mouse button event in screen coordinates, for objects that are not
    // on the display list.
    [API("661")]
    public class ScreenMouseEvent extends MouseEvent {
        public static const CLICK: String = "click";
        public static const MOUSE_DOWN: String = "mouseDown";
        public static const MOUSE_UP: String = "mouseUp";
        public static const RIGHT_CLICK: String = "rightClick";
        public static const RIGHT_MOUSE_DOWN: String = "rightMouseDown";
        public static const RIGHT_MOUSE_UP: String = "rightMouseUp";

        private var m_screenX: Number;
        private var m_screenY: Number;

        public function ScreenMouseEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, screenX: Number = undefined, screenY: Number = undefined, ctrlKey: Boolean = false, altKey: Boolean = false, shiftKey: Boolean = false, buttonDown: Boolean = false, commandKey: Boolean = false, controlKey: Boolean = false) {
            super(type, bubbles, cancelable, 0, 0, null, ctrlKey, altKey, shiftKey, buttonDown, 0, commandKey, controlKey, 0);
            m_screenX = screenX;
            m_screenY = screenY;
        }
    // ---- End of ScreenMouseEvent declaration

        // ---- ScreenMouseEvent members: written by gen-event-classes.py
        public function get screenX(): Number {
            return m_screenX;
        }
        public function get screenY(): Number {
            return m_screenY;
        }

        override public function clone(): Event {
            return new ScreenMouseEvent(type, bubbles, cancelable, screenX, screenY, ctrlKey, altKey, shiftKey, buttonDown, commandKey, controlKey);
        }

        override public function toString(): String {
            return formatToString("ScreenMouseEvent", "type", "bubbles", "cancelable", "screenX", "screenY", "ctrlKey", "altKey", "shiftKey", "buttonDown", "commandKey", "controlKey");
        }
        // ---- End of ScreenMouseEvent members
    }

    // ---- FullScreenEvent declaration: written by gen-event-classes.py
    // The stage entered or left the full-screen state, or the user accepted
    // full-screen keyboard input; activating stays false.
    public class FullScreenEvent extends ActivityEvent {
        public static const FULL_SCREEN: String = "fullScreen";
        public static const FULL_SCREEN_INTERACTIVE_ACCEPTED: String = "fullScreenInteractiveAccepted";

        private var m_fullScreen: Boolean;
        private var m_interactive: Boolean;

        public function FullScreenEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, fullScreen: Boolean = false, interactive: Boolean = false) {
            super(type, bubbles, cancelable);
            m_fullScreen = fullScreen;
            m_interactive = interactive;
        }
    // ---- End of FullScreenEvent declaration

        // ---- FullScreenEvent members: written by gen-event-classes.py
        public function get fullScreen(): Boolean {
            return m_fullScreen;
        }
        [API("680")]
        public function get interactive(): Boolean {
            return m_interactive;
        }

        override public function clone(): Event {
            return new FullScreenEvent(type, bubbles, cancelable, fullScreen, interactive);
        }

        override public function toString(): String {
            return formatToString("FullScreenEvent", "type", "bubbles", "cancelable", "eventPhase", "fullScreen", "interactive");
        }
        // ---- End of FullScreenEvent members
    }
}
