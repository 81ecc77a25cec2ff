package {
    import vantel.desktop.NativeApplication;
    import vantel.desktop.SystemIdleMode;

    public class ApplicationRemote {
        public static function main(): void {
            for (var i: int = 0; i < 2; i++) {
                try {
                    trace(NativeApplication.nativeApplication);
                } catch (e: Error) {
                    trace(e.errorID, e.message);
                }
            }
            // The constants are open to every sandbox.
            trace(SystemIdleMode.KEEP_AWAKE, NativeApplication.supportsMenu);
        }
    }
}
