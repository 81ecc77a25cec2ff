package vantel.net {
    // The values of a group's receiveMode.
    public final class NetGroupReceiveMode {
        public static const EXACT: String = "exact";
        public static const NEAREST: String = "nearest";

        public function NetGroupReceiveMode() {
            super();
        }
    }
}
