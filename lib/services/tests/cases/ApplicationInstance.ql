package {
    import vantel.desktop.NativeApplication;
    import vantel.desktop.SystemIdleMode;
    import vantel.events.EventDispatcher;

    public class ApplicationInstance {
        private static function errorOf(f: Function): String {
            try {
                f();
            } catch (e: Error) {
                return e.errorID + " " + e.message;
            }
            return "none";
        }

        public static function main(): void {
            var app: NativeApplication = NativeApplication.nativeApplication;
            trace("same:", app != null, app == NativeApplication.nativeApplication, app is EventDispatcher);
            trace("supports:", NativeApplication.supportsMenu, NativeApplication.supportsDockIcon,
                  NativeApplication.supportsSystemTrayIcon, NativeApplication.supportsDefaultApplication,
                  NativeApplication.supportsStartAtLogin);
            trace("runtime:", app.runtimeVersion, app.runtimePatchLevel, app.applicationID, app.publisherID == "");
            trace("idle:", app.timeSinceLastUserInput, app.idleThreshold);
            for each (var value: int in [5, 86400, 4, 86401, 0, -1]) {
                var result: String = errorOf(function (): void { app.idleThreshold = value; });
                trace("threshold", value, result, app.idleThreshold);
            }
            trace("mode:", app.systemIdleMode);
            app.systemIdleMode = SystemIdleMode.KEEP_AWAKE;
            trace("mode:", app.systemIdleMode);
            trace("KEEPAWAKE:", errorOf(function (): void { app.systemIdleMode = "KEEPAWAKE"; }), app.systemIdleMode);
            trace("null:", errorOf(function (): void { app.systemIdleMode = null; }));
            app.systemIdleMode = SystemIdleMode.NORMAL;
            trace("mode:", app.systemIdleMode);
            trace("windows:", app.openedWindows.length, app.activeWindow, app.menu, app.icon);
            app.activate();
            trace("associations:", app.getDefaultApplication("png"), app.isSetAsDefaultApplication("png"));
            app.setAsDefaultApplication("png");
            app.removeAsDefaultApplication("nimbra");
            trace("autoExit:", app.autoExit);
            app.autoExit = false;
            trace("autoExit:", app.autoExit);
            trace("dispatch null:", errorOf(function (): void { app.dispatchEvent(null); }));
        }
    }
}
