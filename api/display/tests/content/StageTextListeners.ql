package {
    // Listeners of the stage text tests: one writes each event it hears
    // into the log, one prevents it, one throws.
    public class StageTextListeners {
        public static var log: String = "";

        public static function hear(e: *): void {
            log += e.type + (e.cancelable ? " cancelable" : "") +
                   ("triggerType" in e ? " " + e.triggerType : "") +
                   ("keyCode" in e ? " key " + e.keyCode : "") + ";";
        }

        public static function prevent(e: *): void {
            e.preventDefault();
        }

        public static function fail(e: *): void {
            throw new Error("the listener failed");
        }
    }
}
