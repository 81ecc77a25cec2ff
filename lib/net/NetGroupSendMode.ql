package vantel.net {
    // The send modes of a group's sendToNeighbor.
    public final class NetGroupSendMode {
        public static const NEXT_INCREASING: String = "nextIncreasing";
        public static const NEXT_DECREASING: String = "nextDecreasing";

        public function NetGroupSendMode() {
            super();
        }
    }
}
