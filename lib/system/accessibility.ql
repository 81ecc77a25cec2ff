// How content describes itself to assistive technology. This player has no
// screen-reader bridge: Accessibility is never active and its requests
// raise 2014; the other classes carry their declared defaults, and the
// player reads an implementation's text selection through the two methods
// kept for native callers.
package vantel.accessibility {
    import vantel.display.DisplayObject;
    import vantel.geom.Rectangle;

    [native(cls="AccessibilityClass", methods="auto")]
    public final class Accessibility {
        public static native function get active(): Boolean;
        [Inspectable(environment="none")]
        public static native function sendEvent(source: DisplayObject, childID: uint, eventType: uint,
                                                nonHTML: Boolean = false): void;
        public static native function updateProperties(): void;

        public function Accessibility() {}
    }

    // What a component answers a screen reader; a component overrides at
    // least get_accRole and get_accState.
    public class AccessibilityImplementation {
        public var stub: Boolean;
        public var errno: uint;

        public function AccessibilityImplementation() {
            stub = false;
            errno = 0;
        }

        public function get_accRole(childID: uint): uint {
            Error.throwError(Error, 2143);
            return 0;
        }
        public function get_accName(childID: uint): String {
            return null;
        }
        public function get_accValue(childID: uint): String {
            return null;
        }
        public function get_accState(childID: uint): uint {
            Error.throwError(Error, 2144);
            return 0;
        }
        public function get_accDefaultAction(childID: uint): String {
            return null;
        }
        public function accDoDefaultAction(childID: uint): void {}
        public function isLabeledBy(labelBounds: Rectangle): Boolean {
            return false;
        }
        public function getChildIDArray(): Array {
            return null;
        }
        public function accLocation(childID: uint): * {
            return null;
        }
        public function get_accSelection(): Array {
            return null;
        }
        public function get_accFocus(): uint {
            return 0;
        }
        public function accSelect(operation: uint, childID: uint): void {}

        // For the player: the selection of an implementation that is also
        // an ISimpleTextSelection, looked up by name on the receiver.
        [API("694")]
        [cppcall]
        public function get_selectionAnchorIndex(): * {
            return this["selectionAnchorIndex"];
        }
        [API("694")]
        [cppcall]
        public function get_selectionActiveIndex(): * {
            return this["selectionActiveIndex"];
        }
    }

    public class AccessibilityProperties {
        public var name: String;
        public var description: String;
        public var shortcut: String;
        public var silent: Boolean;
        public var forceSimple: Boolean;
        public var noAutoLabeling: Boolean;

        public function AccessibilityProperties() {
            name = "";
            description = "";
            shortcut = "";
            silent = false;
            forceSimple = false;
            noAutoLabeling = false;
        }
    }

    public interface ISearchableText {
        function get searchText(): String;
    }

    public interface ISimpleTextSelection {
        function get selectionAnchorIndex(): int;
        function get selectionActiveIndex(): int;
    }
}
