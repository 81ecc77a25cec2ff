// A text control of the platform shown over the stage in a view port, its
// creation options, the names its enumerated properties take, and the
// hidden proxy sprite it keeps on the stage while it is shown. Almost all
// of StageText is native; the proxy's listeners here pass the player's
// focus, key, soft-keyboard and full-screen events to its natives.
package vantel.text {
    public final class AutoCapitalize {
        public static const NONE: String = "none";
        public static const WORD: String = "word";
        public static const SENTENCE: String = "sentence";
        public static const ALL: String = "all";

        public function AutoCapitalize() {}
    }

    public final class ReturnKeyLabel {
        public static const DEFAULT: String = "default";
        public static const DONE: String = "done";
        public static const GO: String = "go";
        public static const NEXT: String = "next";
        public static const SEARCH: String = "search";

        public function ReturnKeyLabel() {}
    }

    public final class SoftKeyboardType {
        public static const DEFAULT: String = "default";
        public static const PUNCTUATION: String = "punctuation";
        public static const URL: String = "url";
        public static const NUMBER: String = "number";
        public static const CONTACT: String = "contact";
        public static const EMAIL: String = "email";

        public function SoftKeyboardType() {}
    }

    [native(cls="StageTextInitOptionsClass", instance="StageTextInitOptionsObject", gc="exact", methods="auto")]
    public class StageTextInitOptions {
        public function StageTextInitOptions(multiline: Boolean = false) {
            super();
            this.multiline = multiline;
        }

        public native function get multiline(): Boolean;
        public native function set multiline(value: Boolean): void;
    }
}

package vantel.text {
    import vantel.display.BitmapData;
    import vantel.display.Stage;
    import vantel.events.EventDispatcher;
    import vantel.geom.Rectangle;

    [native(cls="StageTextClass", instance="StageTextObject", gc="exact", methods="auto")]
    [Event(name="focusIn", type="vantel.events.FocusEvent")]
    [Event(name="focusOut", type="vantel.events.FocusEvent")]
    [Event(name="change", type="vantel.events.Event")]
    [Event(name="complete", type="vantel.events.Event")]
    [Event(name="keyDown", type="vantel.events.KeyboardEvent")]
    [Event(name="keyUp", type="vantel.events.KeyboardEvent")]
    [Event(name="softKeyboardActivating", type="vantel.events.SoftKeyboardEvent")]
    [Event(name="softKeyboardActivate", type="vantel.events.SoftKeyboardEvent")]
    [Event(name="softKeyboardDeactivate", type="vantel.events.SoftKeyboardEvent")]
    public final class StageText extends EventDispatcher {
        public function StageText(initOptions: StageTextInitOptions = null) {
            if (initOptions == null) initOptions = new StageTextInitOptions();
            super();
            init(initOptions);
        }

        private native function init(initOptions: StageTextInitOptions): void;
        public native function get editable(): Boolean;
        public native function set editable(value: Boolean): void;
        public native function get text(): String;
        public native function set text(value: String): void;
        public native function get fontFamily(): String;
        public native function set fontFamily(value: String): void;
        public native function get fontSize(): int;
        public native function set fontSize(value: int): void;
        public native function get color(): uint;
        public native function set color(value: uint): void;
        public native function get fontWeight(): String;
        public native function set fontWeight(value: String): void;
        public native function get fontPosture(): String;
        public native function set fontPosture(value: String): void;
        public native function get displayAsPassword(): Boolean;
        public native function set displayAsPassword(value: Boolean): void;
        public native function get maxChars(): int;
        public native function set maxChars(value: int): void;
        public native function get multiline(): Boolean;
        public native function get restrict(): String;
        public native function set restrict(value: String): void;
        public native function get returnKeyLabel(): String;
        public native function set returnKeyLabel(value: String): void;
        public native function get textAlign(): String;
        public native function set textAlign(value: String): void;
        public native function get softKeyboardType(): String;
        public native function set softKeyboardType(value: String): void;
        public native function get autoCapitalize(): String;
        public native function set autoCapitalize(value: String): void;
        public native function get autoCorrect(): Boolean;
        public native function set autoCorrect(value: Boolean): void;
        public native function get locale(): String;
        public native function set locale(value: String): void;
        public native function get selectionAnchorIndex(): int;
        public native function get selectionActiveIndex(): int;
        public native function get stage(): Stage;
        public native function set stage(value: Stage): void;
        public native function get viewPort(): Rectangle;
        public native function set viewPort(rect: Rectangle): void;
        public native function get visible(): Boolean;
        public native function set visible(value: Boolean): void;
        public native function assignFocus(): void;
        public native function selectRange(anchorIndex: int, activeIndex: int): void;
        public native function drawViewPortToBitmapData(bitmap: BitmapData): void;
        public native function dispose(): void;
    }
}

package vantel.text {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.FocusEvent;
    import vantel.events.KeyboardEvent;
    import vantel.events.SoftKeyboardEvent;

    // The proxy a StageText keeps on the stage; only StageText makes one.
    [native(cls="StageTextImplClass", instance="StageTextImplObject", gc="exact", methods="auto")]
    public final class StageTextImpl extends Sprite {
        private static const kBack: uint = 16777238;
        private static const kMenu: uint = 16777234;
        private static const kSearch: uint = 16777247;

        public function StageTextImpl() {
            super();
            focusRect = false;
            tabIndex = -1;
            tabEnabled = true;
            addEventListener("keyFocusChange", onKeyFocusChange, false, 0, false);
            addEventListener("keyDown", onKeyDown, false, int.MAX_VALUE, false);
            addEventListener("keyUp", onKeyUp, false, int.MAX_VALUE, false);
            addMyListeners();
        }

        private function onKeyFocusChange(e: FocusEvent): void {
            e.preventDefault();
        }

        private static function isForwarded(keyCode: uint): Boolean {
            return keyCode == kBack || keyCode == kMenu || keyCode == kSearch;
        }

        private function onKeyDown(e: KeyboardEvent): void {
            if (!isForwarded(e.keyCode)) return;
            var result: Boolean = false;
            if (stage != null) result = stage.dispatchEvent(e);
            e.stopImmediatePropagation();
            if (!result) e.preventDefault();
        }

        private function onKeyUp(e: KeyboardEvent): void {
            if (!isForwarded(e.keyCode)) return;
            if (stage != null) stage.dispatchEvent(e);
            e.stopImmediatePropagation();
        }

        // Called by the StageText's native side as the proxy joins and
        // leaves a stage.
        public function addFullScreenListeners(): void {
            stage.addEventListener("fullScreen", onFullScreenEvent, false, 0, false);
        }

        public function removeFullScreenListeners(): void {
            stage.removeEventListener("fullScreen", onFullScreenEvent, false);
        }

        private function onFullScreenEvent(e: Event): void {
            onNativeDisplayStateChangeForStage();
        }

        private function focusOutHandler(e: Event): void {
            e.stopImmediatePropagation();
            onNativeFocusOut();
        }

        // Bound methods, not closures: a closure's environment would keep
        // the scope it was made in, and with it this proxy and its
        // StageText, past their last reference.
        private function addMyListeners(): void {
            addEventListener("focusOut", focusOutHandler, false, 0, false);
            addEventListener("softKeyboardActivate", softKeyboardActivateHandler, false, 0, false);
            addEventListener("softKeyboardActivating", softKeyboardActivatingHandler, false, 0, false);
            addEventListener("softKeyboardDeactivate", softKeyboardDeactivateHandler, false, 0, false);
        }

        private function softKeyboardActivateHandler(e: SoftKeyboardEvent): void {
            e.stopImmediatePropagation();
            onNativeSoftKeyboardActivate();
        }

        private function softKeyboardActivatingHandler(e: SoftKeyboardEvent): void {
            e.stopImmediatePropagation();
            if (onNativeSoftKeyboardActivating()) e.preventDefault();
        }

        private function softKeyboardDeactivateHandler(e: SoftKeyboardEvent): void {
            e.stopImmediatePropagation();
            onNativeSoftKeyboardDeactivate(e.triggerType);
        }

        private native function onNativeFocusOut(): void;
        private native function onNativeSoftKeyboardActivate(): void;
        private native function onNativeSoftKeyboardActivating(): Boolean;
        private native function onNativeSoftKeyboardDeactivate(triggerType: String): void;
        private native function onNativeDisplayStateChangeForStage(): void;
    }
}
