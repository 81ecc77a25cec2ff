package vantel.net {
    // The transitions of a stream's play options (open to subclasses).
    public class NetStreamPlayTransitions {
        public static const APPEND: String = "append";
        public static const RESET: String = "reset";
        public static const SWITCH: String = "switch";
        public static const SWAP: String = "swap";
        public static const STOP: String = "stop";
        [API("667")]
        public static const RESUME: String = "resume";
        [API("667")]
        public static const APPEND_AND_WAIT: String = "appendAndWait";

        public function NetStreamPlayTransitions() {
            super();
        }
    }
}
