package {
    // Listeners of the event tests: one records what it heard, one
    // prevents the event, one throws.
    public class SelectListeners {
        public static var heard: int = 0;
        public static var lastTarget: Object;
        public static var lastOwner: Object;
        public static var lastCancelable: Boolean;
        public static var lastAvailability: String;
        public static var lastStatus: String;

        public static function hear(e: *): void {
            heard++;
            lastTarget = "mouseTarget" in e ? e.mouseTarget : null;
            lastOwner = "contextMenuOwner" in e ? e.contextMenuOwner : null;
            lastCancelable = e.cancelable;
            lastAvailability = "availability" in e ? e.availability : null;
            lastStatus = "status" in e ? e.status + " " + e.colorSpace : null;
        }

        public static function prevent(e: *): void {
            e.preventDefault();
        }

        public static function fail(e: *): void {
            throw new Error("the listener failed");
        }
    }
}
