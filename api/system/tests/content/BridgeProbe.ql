package {
    // Hears "asyncError" and "netStatus" on a dispatcher, one line an event.
    public class BridgeProbe {
        public var heard: Array = [];

        public function BridgeProbe(target: Object) {
            target.addEventListener("asyncError", note);
            target.addEventListener("netStatus", note);
        }

        // A callback that throws.
        public function fail(): void {
            throw new RangeError("the probe failed", 7);
        }

        private function note(e: Object): void {
            if (e.type == "asyncError")
                heard.push("asyncError " + e.text + " error " + e.error.errorID);
            else
                heard.push("netStatus " + e.info.code + " " + e.info.level + " " + e.info.extra + " " +
                           e.info.description + " " + e.info.details);
        }
    }
}
