package {
    import vantel.desktop.InvokeEventReason;
    import vantel.desktop.NotificationType;
    import vantel.desktop.SystemIdleMode;
    import vantel.desktop.Updater;
    import vantel.errors.IllegalOperationError;
    import vantel.filesystem.File;

    public class StateConstants {
        public static function main(): void {
            trace(SystemIdleMode.NORMAL, SystemIdleMode.KEEP_AWAKE);
            trace(InvokeEventReason.LOGIN, InvokeEventReason.NOTIFICATION, InvokeEventReason.OPEN_URL,
                  InvokeEventReason.STANDARD);
            trace(NotificationType.INFORMATIONAL, NotificationType.CRITICAL);
            trace(new SystemIdleMode() is SystemIdleMode, new InvokeEventReason() is Object,
                  new NotificationType() is NotificationType);
            try {
                SystemIdleMode["KEEP_AWAKE"] = "x";
            } catch (e: Error) {
                trace("constant:", e.errorID);
            }
            try {
                var mode: Object = new SystemIdleMode();
                mode["extra"] = 1;
            } catch (e: Error) {
                trace("sealed:", e.errorID);
            }
            trace("updater supported:", Updater.isSupported);
            var updater: Updater = new Updater();
            for each (var args: Array in [[new File("/tmp/update.bin"), "2.0"], [null, null]]) {
                try {
                    updater.update(args[0], args[1]);
                    trace("update returned");
                } catch (e: Error) {
                    trace("update:", e is IllegalOperationError, e.errorID, e.message);
                }
            }
        }
    }
}
