package {
    // Functions to hand a responder: one that notes what it is given on its
    // own object, one that throws.
    public class ResponderProbe {
        public var heard: Array = [];

        public function note(value: Object): void {
            heard.push("noted " + value);
        }

        public function fail(value: Object): void {
            throw new Error("refused " + value);
        }
    }
}
