package vantel.desktop {
    import vantel.display.NativeWindow;
    import vantel.events.Event;
    import vantel.events.EventDispatcher;
    import vantel.events.KeyboardEvent;
    import vantel.events.TimerEvent;
    import vantel.utils.Timer;

    // The running application, one instance made by the runtime at start-up
    // and reached through nativeApplication. The native half keeps the
    // platform state (ids, descriptor, windows, menus, idle mode, exit);
    // this half adds the replay of invocation events to listeners added
    // later, the user-presence polling, the debounce of network changes,
    // the keyboard shortcuts and the file-type associations.
    [native(cls="ApplicationClass", instance="ApplicationObject", gc="exact", methods="auto")]
    public final class NativeApplication extends EventDispatcher {
        private static const kInvalidParamError: uint = 2004;
        private static const _supportsMenu: Boolean = initSupportsMenu();
        private static const _supportsDockIcon: Boolean = initSupportsDockIcon();
        private static const _supportsSystemTrayIcon: Boolean = initSupportsSystemTrayIcon();
        private static const _thisApplicationPath: String = initThisApplicationPath();
        private static var _instance: NativeApplication = null;
        // How long a burst of network changes must be quiet, in milliseconds.
        private static const DELAY: Number = 2000;
        private static const kIdlePollMs: int = 500;
        private static const kMinIdleThreshold: int = 5;
        private static const kMaxIdleThreshold: int = 86400;

        private var queuedEvents: Array;
        private var timers: Object;
        private var networkChangeTimer: Timer = null;
        private var presenceChangeTimer: Timer = null;
        private var nPresenceListeners: int = 0;
        private var nPresenceIdleThreshold: int = 300;
        private var bPresenceUserIsIdle: Boolean = false;
        private var inDispatchInvokeEvent: Boolean = false;

        // ---- The instance and the class's support flags

        public static function get nativeApplication(): NativeApplication {
            var sandbox: String = _sandboxType();
            if (sandbox != "application" && sandbox != "runtime")
                throw new Error("Only Application content can access the NativeApplication object.");
            if (_instance == null) _instance = _createSingleton();
            return _instance;
        }

        public static function get supportsMenu(): Boolean {
            return _supportsMenu;
        }
        public static function get supportsDockIcon(): Boolean {
            return _supportsDockIcon;
        }
        public static function get supportsSystemTrayIcon(): Boolean {
            return _supportsSystemTrayIcon;
        }

        public function NativeApplication() {
            timers = null;
            nPresenceIdleThreshold = 300;
            queuedEvents = new Array();
            timers = new Object();
            super();
            registerClosures(onNetworkChange);
            addEventListener("keyDown", _onKeyDownCapture, true, int.MIN_VALUE, false);
            addEventListener("keyDown", _onKeyDownBubble, false, int.MIN_VALUE, false);
        }

        // ---- Listeners and dispatch

        override public function addEventListener(type: String, listener: Function, useCapture: Boolean = false, priority: int = 0, useWeakReference: Boolean = false): void {
            if (type == "invoke" || type == "browserInvoke") {
                // The invocation events dispatched so far go to the new
                // listener alone, in order, at the timer's first tick.
                var application: NativeApplication = this;
                var timer: Timer = new Timer(0, 1);
                var pending: Array = queuedEvents.concat();
                timers[timer] = timer;
                timer.addEventListener("timer", function (tick: TimerEvent): void {
                    var dispatcher: EventDispatcher = new EventDispatcher(application);
                    dispatcher.addEventListener(type, listener, useCapture, priority, useWeakReference);
                    pending.forEach(function (element: *, index: int, all: Array): void {
                        application.inDispatchInvokeEvent = true;
                        try {
                            dispatcher.dispatchEvent(Event(element));
                        } finally {
                            application.inDispatchInvokeEvent = false;
                        }
                    }, null);
                    dispatcher.removeEventListener(type, listener, useCapture);
                    timers[timer] = null;
                }, false, 0, false);
                timer.start();
            } else if (type == "userIdle") {
                if (nPresenceListeners == 0) {
                    presenceChangeTimer = new Timer(idleThreshold * 1000);
                    presenceChangeTimer.addEventListener("timer", onCheckForPresenceChange);
                    presenceChangeTimer.start();
                }
                nPresenceListeners++;
            }
            super.addEventListener(type, listener, useCapture, priority, useWeakReference);
        }

        override public function removeEventListener(type: String, listener: Function, useCapture: Boolean = false): void {
            if (type == "userIdle") {
                nPresenceListeners--;
                if (nPresenceListeners == 0) {
                    presenceChangeTimer.stop();
                    presenceChangeTimer = null;
                } else if (nPresenceListeners < 0) {
                    nPresenceListeners = 0;
                }
            }
            super.removeEventListener(type, listener, useCapture);
        }

        override public function dispatchEvent(event: Event): Boolean {
            if (!inDispatchInvokeEvent && (event.type == "invoke" || event.type == "browserInvoke"))
                queuedEvents.push(event);
            return super.dispatchEvent(event);
        }

        // ---- User presence and network changes

        private function onCheckForPresenceChange(event: TimerEvent): void {
            var next: int = int((idleThreshold - timeSinceLastUserInput) * 1000);
            if (bPresenceUserIsIdle && timeSinceLastUserInput < idleThreshold) {
                bPresenceUserIsIdle = false;
                dispatchEvent(new Event("userPresent"));
            } else if (!bPresenceUserIsIdle && timeSinceLastUserInput >= idleThreshold) {
                bPresenceUserIsIdle = true;
                dispatchEvent(new Event("userIdle"));
                next = kIdlePollMs;
            } else if (bPresenceUserIsIdle) {
                next = kIdlePollMs;
            }
            if (presenceChangeTimer != null)
                presenceChangeTimer.delay = next < 0 ? idleThreshold * 1000 : next;
        }

        private function onNetworkChange(): void {
            if (networkChangeTimer != null) {
                networkChangeTimer.delay = DELAY;
                return;
            }
            networkChangeTimer = new Timer(DELAY, 1);
            networkChangeTimer.addEventListener("timer", function (tick: TimerEvent): void {
                networkChangeTimer = null;
                dispatchEvent(new Event("networkChange"));
            });
            networkChangeTimer.start();
        }

        // ---- Keyboard shortcuts and activation

        private function _onKeyDownCapture(event: KeyboardEvent): void {
            if (event.isDefaultPrevented()) return;
            var menu: * = null;
            if (supportsMenu) {
                menu = this.menu;
            } else if (activeWindow != null && NativeWindow.supportsMenu) {
                var window: * = activeWindow;
                menu = window.menu;
            }
            if (menu != null && _menuPerformKeyEquivalent(menu, event)) {
                event.preventDefault();
                event.stopPropagation();
            }
        }

        private function _onKeyDownBubble(event: KeyboardEvent): void {
            if (!event.isDefaultPrevented()) performKeyEquivalent(event);
        }

        public function activate(window: NativeWindow = null): void {
            if (!_isRootPlayer()) return;
            var windows: Array = openedWindows;
            if (windows == null) return;
            windows = windows.filter(function (w: *, index: int, all: Array): Boolean {
                return Boolean(w.visible);
            }, null);
            if (window == null) window = windows.length > 0 ? NativeWindow(windows[windows.length - 1]) : null;
            _activate(window);
        }

        public function get idleThreshold(): int {
            return nPresenceIdleThreshold;
        }
        public function set idleThreshold(value: int): void {
            if (!_isRootPlayer()) return;
            if (value < kMinIdleThreshold || value > kMaxIdleThreshold)
                Error.throwError(ArgumentError, kInvalidParamError);
            nPresenceIdleThreshold = value;
        }

        // ---- File-type associations

        public function getDefaultApplication(extension: String): String {
            if (!supportsDefaultApplication || applicationDescriptor == null) return null;
            var ext: String = extension.toLowerCase();
            verifyKnownExtension(ext);
            return _getDefaultApplication(ext);
        }

        public function isSetAsDefaultApplication(extension: String): Boolean {
            if (!supportsDefaultApplication || applicationDescriptor == null) return false;
            var ext: String = extension.toLowerCase();
            verifyKnownExtension(ext);
            var path: String = String(_thisApplicationPath);
            if (_hasBundleIdentifier()) return _isSetAsDefaultApplication(path, ext, getKnownExtensionName(ext));
            var d: * = _getDefaultApplication(ext);
            if (d is String && String(d).length > 0) d = String(d).toLocaleLowerCase();
            return d == path.toLocaleLowerCase();
        }

        public function setAsDefaultApplication(extension: String): void {
            if (!supportsDefaultApplication || applicationDescriptor == null) return;
            var ext: String = extension.toLowerCase();
            verifyKnownExtension(ext);
            _setAsDefaultApplication(ext, getKnownExtensionName(ext), getKnownExtensionContentType(ext),
                                     getKnownExtensionIcons(ext));
        }

        public function removeAsDefaultApplication(extension: String): void {
            if (!supportsDefaultApplication || applicationDescriptor == null) return;
            var ext: String = extension.toLowerCase();
            verifyKnownExtension(ext);
            if (isSetAsDefaultApplication(ext))
                _removeAsDefaultApplication(ext, getKnownExtensionName(ext), getKnownExtensionContentType(ext),
                                            getKnownExtensionIcons(ext));
        }

        // The descriptor's file type whose extension, in lower case, is ext.
        private function knownFileType(ext: String): XML {
            var desc: XML = applicationDescriptor;
            var ns: Namespace = desc.namespace();
            for each (var type: XML in desc.ns::fileTypes.elements()) {
                if (String(type.ns::extension).toLowerCase() == ext) return type;
            }
            return null;
        }

        private function verifyKnownExtension(extension: String): void {
            if (extension.toLowerCase() == "nimbra" || knownFileType(extension) == null)
                Error.throwError(ArgumentError, kInvalidParamError);
        }

        private function getKnownExtensionName(extension: String): String {
            var type: XML = knownFileType(extension);
            if (type == null) Error.throwError(ArgumentError, kInvalidParamError);
            var ns: Namespace = applicationDescriptor.namespace();
            return String(type.ns::name);
        }

        private function getKnownExtensionContentType(extension: String): String {
            var type: XML = knownFileType(extension);
            if (type == null) Error.throwError(ArgumentError, kInvalidParamError);
            var ns: Namespace = applicationDescriptor.namespace();
            return String(type.ns::contentType);
        }

        private function getKnownExtensionIcons(extension: String): Array {
            var type: XML = knownFileType(extension);
            if (type == null) Error.throwError(ArgumentError, kInvalidParamError);
            var ns: Namespace = applicationDescriptor.namespace();
            var icons: Array = new Array();
            for each (var size: String in ["image16x16", "image32x32", "image48x48", "image128x128"]) {
                var found: XMLList = type.ns::icon.child(new QName(ns, size));
                icons.push(found.length() > 0 ? String(found[0]) : "");
            }
            return icons;
        }

        // ---- The native half

        private static native function _createSingleton(): NativeApplication;
        // The sandbox type of the calling code, as the security class reports it.
        private static native function _sandboxType(): String;
        private static native function initSupportsMenu(): Boolean;
        private static native function initSupportsDockIcon(): Boolean;
        private static native function initSupportsSystemTrayIcon(): Boolean;
        private static native function initThisApplicationPath(): String;
        private static native function _hasBundleIdentifier(): Boolean;
        public static native function get supportsDefaultApplication(): Boolean;
        public static native function get supportsStartAtLogin(): Boolean;

        public native function exit(errorCode: int = 0): void;
        public native function get runtimeVersion(): String;
        public native function get runtimePatchLevel(): uint;
        public native function get applicationID(): String;
        public native function get publisherID(): String;
        public native function get applicationDescriptor(): XML;
        public native function get menu(): Object;
        public native function set menu(value: Object): void;
        public native function get autoExit(): Boolean;
        public native function set autoExit(value: Boolean): void;
        public native function get icon(): Object;
        public native function get systemIdleMode(): String;
        public native function set systemIdleMode(value: String): void;
        public native function get startAtLogin(): Boolean;
        public native function set startAtLogin(value: Boolean): void;
        private native function _activate(window: NativeWindow): void;
        public native function get activeWindow(): NativeWindow;
        public native function get openedWindows(): Array;
        public native function get timeSinceLastUserInput(): int;
        private native function get _timeSinceLastMouseOrKeyboardEvent(): int;
        private native function performKeyEquivalent(event: KeyboardEvent): void;
        private native function _menuPerformKeyEquivalent(menu: Object, event: KeyboardEvent): Boolean;
        public native function copy(): Boolean;
        public native function cut(): Boolean;
        public native function paste(): Boolean;
        public native function clear(): Boolean;
        public native function selectAll(): Boolean;
        private native function _getDefaultApplication(extension: String): String;
        private native function _isSetAsDefaultApplication(path: String, extension: String, name: String): Boolean;
        private native function _setAsDefaultApplication(extension: String, name: String, contentType: String, icons: Array): void;
        private native function _removeAsDefaultApplication(extension: String, name: String, contentType: String, icons: Array): void;
        public native function get executeInBackground(): Boolean;
        public native function set executeInBackground(value: Boolean): void;
        private native function registerClosures(onNetworkChange: Function): void;
        private native function _isRootPlayer(): Boolean;
    }
}
