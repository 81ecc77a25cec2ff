// A web page shown by the platform's web view over the stage, in a view
// port of stage pixels, and the hidden sprite that stands for it in the
// display list. Almost all of StageWebView is native; the sprite's
// listeners keep keyboard focus on it and pass the device's Back, Menu
// and Search keys on to the stage.
package vantel.media {
    import vantel.display.BitmapData;
    import vantel.display.Stage;
    import vantel.events.EventDispatcher;
    import vantel.geom.Rectangle;

    [native(cls="StageWebViewClass", instance="StageWebViewObject", gc="exact", methods="auto")]
    [Event(name="locationChanging", type="vantel.events.LocationChangeEvent")]
    [Event(name="locationChange", type="vantel.events.LocationChangeEvent")]
    [Event(name="complete", type="vantel.events.Event")]
    [Event(name="error", type="vantel.events.ErrorEvent")]
    [Event(name="focusIn", type="vantel.events.FocusEvent")]
    [Event(name="focusOut", type="vantel.events.FocusEvent")]
    public final class StageWebView extends EventDispatcher {
        public function StageWebView(useNative: Boolean = false) {
            super();
            init(useNative);
        }

        public static function get isSupported(): Boolean {
            return true;
        }

        private native function init(useNative: Boolean): void;
        public native function loadURL(url: String): void;
        public native function loadString(text: String, mimeType: String = "text/html"): void;
        public native function stop(): void;
        public native function reload(): void;
        public native function historyBack(): void;
        public native function historyForward(): void;
        public native function get location(): String;
        public native function get title(): String;
        public native function get isHistoryBackEnabled(): Boolean;
        public native function get isHistoryForwardEnabled(): Boolean;
        public native function get stage(): Stage;
        public native function set stage(value: Stage): void;
        public native function get viewPort(): Rectangle;
        public native function set viewPort(value: Rectangle): void;
        public native function assignFocus(direction: String = "none"): void;
        public native function drawViewPortToBitmapData(bitmap: BitmapData): void;
        public native function dispose(): void;
    }
}

package vantel.media {
    import vantel.display.Sprite;
    import vantel.events.FocusEvent;
    import vantel.events.KeyboardEvent;

    // The sprite a StageWebView keeps on the stage; only StageWebView makes
    // one.
    [native(cls="StageWebViewImplClass", instance="StageWebViewImplObject", gc="exact", methods="auto")]
    internal final class StageWebViewImpl extends Sprite {
        private static const kBack: uint = 16777238;
        private static const kMenu: uint = 16777234;
        private static const kSearch: uint = 16777247;

        public function StageWebViewImpl() {
            super();
            focusRect = false;
            tabIndex = -1;
            tabEnabled = true;
            addEventListener("keyFocusChange", onKeyFocusChange, false, 0, false);
            addEventListener("focusOut", onFocusOut, false, 0, false);
            addEventListener("keyDown", onKeyDown, false, int.MAX_VALUE, false);
            addEventListener("keyUp", onKeyUp, false, int.MAX_VALUE, false);
        }

        private function onKeyFocusChange(e: FocusEvent): void {
            e.preventDefault();
        }

        private function onFocusOut(e: FocusEvent): void {
            if (e.relatedObject != null && contains(e.relatedObject)) {
                if (stage != null) stage.focus = this;
                return;
            }
            onNativeFocusOut();
        }

        private static function isForwarded(keyCode: uint): Boolean {
            return keyCode == kBack || keyCode == kMenu || keyCode == kSearch;
        }

        private function onKeyUp(e: KeyboardEvent): void {
            if (!isForwarded(e.keyCode)) return;
            if (stage != null) stage.dispatchEvent(e);
            e.stopImmediatePropagation();
        }

        private function onKeyDown(e: KeyboardEvent): void {
            if (!isForwarded(e.keyCode)) return;
            var result: Boolean = false;
            if (stage != null) result = stage.dispatchEvent(e);
            e.stopImmediatePropagation();
            if (!result) e.preventDefault();
        }

        private native function onNativeFocusOut(): void;
    }
}
