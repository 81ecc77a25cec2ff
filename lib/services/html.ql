// HTML display, which this device does not offer: the capability codes the
// loader's queries answer with, the host base class content attaches to a
// loader, a history entry, a new window's options, and the loader itself,
// an empty sprite that never loads, draws, scrolls or dispatches anything.
package vantel.html {
    public final class HTMLPDFCapability {
        public static const STATUS_OK: int = 0;
        public static const ERROR_INSTALLED_READER_NOT_FOUND: int = 3201;
        public static const ERROR_INSTALLED_READER_TOO_OLD: int = 3202;
        public static const ERROR_PREFERRED_READER_TOO_OLD: int = 3203;
        public static const ERROR_CANNOT_LOAD_READER: int = 3204;

        public function HTMLPDFCapability() {}
    }

    public final class HTMLQVFCapability {
        public static const STATUS_OK: int = 0;
        public static const ERROR_INSTALLED_PLAYER_NOT_FOUND: int = 3221;
        public static const ERROR_INSTALLED_PLAYER_TOO_OLD: int = 3222;

        public function HTMLQVFCapability() {}
    }

    public class HTMLHistoryItem {
        private var _url: String;
        private var _originalUrl: String;
        private var _isPost: Boolean;
        private var _title: String;

        public function HTMLHistoryItem(url: String, originalUrl: String, isPost: Boolean, title: String) {
            _url = url;
            _originalUrl = originalUrl;
            _isPost = isPost;
            _title = title;
        }

        public function get url(): String {
            return _url;
        }
        public function get originalUrl(): String {
            return _originalUrl;
        }
        public function get isPost(): Boolean {
            return _isPost;
        }
        public function get title(): String {
            return _title;
        }
    }

    public class HTMLWindowCreateOptions {
        public var x: Number;
        public var y: Number;
        public var width: Number;
        public var height: Number;
        public var menuBarVisible: Boolean;
        public var statusBarVisible: Boolean;
        public var toolBarVisible: Boolean;
        public var locationBarVisible: Boolean;
        public var scrollBarsVisible: Boolean;
        public var resizable: Boolean;
        public var fullscreen: Boolean;

        public function HTMLWindowCreateOptions() {
            x = NaN;
            y = NaN;
            width = NaN;
            height = NaN;
            menuBarVisible = false;
            statusBarVisible = false;
            toolBarVisible = false;
            locationBarVisible = false;
            scrollBarsVisible = true;
            resizable = false;
            fullscreen = false;
        }
    }
}

package vantel.html {
    import vantel.display.NativeWindowInitOptions;
    import vantel.display.Sprite;
    import vantel.geom.Rectangle;
    import vantel.net.URLRequest;
    import vantel.system.ApplicationDomain;

    // The base of the object that receives a loader's window notifications;
    // a subclass overrides what it handles, the base answers null and does
    // nothing. The constructor's flag is not kept.
    public class HTMLHost {
        public function HTMLHost(defaultBehaviors: Boolean = true) {}

        public function get htmlLoader(): HTMLLoader {
            return null;
        }
        public function get windowRect(): Rectangle {
            return null;
        }
        public function set windowRect(value: Rectangle): void {}
        public function windowFocus(): void {}
        public function windowBlur(): void {}
        public function updateLocation(locationURL: String): void {}
        public function updateStatus(status: String): void {}
        public function updateTitle(title: String): void {}
        public function createWindow(windowCreateOptions: HTMLWindowCreateOptions): HTMLLoader {
            return null;
        }
        public function windowClose(): void {}
    }

    public class HTMLLoader extends Sprite {
        public function HTMLLoader() {
            super();
        }

        public static function get isSupported(): Boolean {
            return false;
        }
        public static function get pdfCapability(): int {
            return HTMLPDFCapability.ERROR_INSTALLED_READER_NOT_FOUND;
        }
        public static function get qvfCapability(): int {
            return HTMLQVFCapability.ERROR_INSTALLED_PLAYER_NOT_FOUND;
        }
        public static function createRootWindow(visible: Boolean = true, windowInitOptions: NativeWindowInitOptions = null,
                                                scrollBarsVisible: Boolean = true, bounds: Rectangle = null): HTMLLoader {
            return null;
        }

        public function loadString(htmlContent: String): void {}
        public function load(urlRequestToLoad: URLRequest): void {}
        public function reload(): void {}
        public function cancelLoad(): void {}
        public function historyBack(): void {}
        public function historyForward(): void {}
        public function historyGo(steps: int): void {}
        public function getHistoryAt(position: uint): HTMLHistoryItem {
            return null;
        }

        public function get loaded(): Boolean {
            return false;
        }
        public function get location(): String {
            return null;
        }
        public function get contentWidth(): Number {
            return 0;
        }
        public function get contentHeight(): Number {
            return 0;
        }
        override public function get width(): Number {
            return 0;
        }
        override public function set width(value: Number): void {}
        override public function get height(): Number {
            return 0;
        }
        override public function set height(value: Number): void {}
        public function get scrollH(): Number {
            return 0;
        }
        public function set scrollH(value: Number): void {}
        public function get scrollV(): Number {
            return 0;
        }
        public function set scrollV(value: Number): void {}
        public function get window(): Object {
            return null;
        }
        public function get runtimeApplicationDomain(): ApplicationDomain {
            return null;
        }
        public function set runtimeApplicationDomain(value: ApplicationDomain): void {}
        public function get userAgent(): String {
            return null;
        }
        public function set userAgent(value: String): void {}
        public function get textEncodingOverride(): String {
            return null;
        }
        public function set textEncodingOverride(value: String): void {}
        public function get textEncodingFallback(): String {
            return null;
        }
        public function set textEncodingFallback(value: String): void {}
        public function get htmlHost(): HTMLHost {
            return null;
        }
        public function set htmlHost(value: HTMLHost): void {}
        public function get idleTimeout(): Number {
            return 0;
        }
        public function set idleTimeout(value: Number): void {}
        public function get manageCookies(): Boolean {
            return false;
        }
        public function set manageCookies(value: Boolean): void {}
        public function get useCache(): Boolean {
            return false;
        }
        public function set useCache(value: Boolean): void {}
        public function get cacheResponse(): Boolean {
            return false;
        }
        public function set cacheResponse(value: Boolean): void {}
        public function get authenticate(): Boolean {
            return false;
        }
        public function set authenticate(value: Boolean): void {}
        public function get placeLoadStringContentInApplicationSandbox(): Boolean {
            return false;
        }
        public function set placeLoadStringContentInApplicationSandbox(value: Boolean): void {}
        public function get paintsDefaultBackground(): Boolean {
            return false;
        }
        public function set paintsDefaultBackground(value: Boolean): void {}
        public function get navigateInSystemBrowser(): Boolean {
            return false;
        }
        public function set navigateInSystemBrowser(value: Boolean): void {}
        public function get hasFocusableContent(): Boolean {
            return false;
        }
        public function get historyLength(): uint {
            return 0;
        }
        public function get historyPosition(): uint {
            return 0;
        }
        public function set historyPosition(value: uint): void {}
    }
}
