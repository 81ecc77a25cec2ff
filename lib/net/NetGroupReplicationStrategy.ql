package vantel.net {
    // The values of a group's replicationStrategy.
    public final class NetGroupReplicationStrategy {
        public static const RAREST_FIRST: String = "rarestFirst";
        public static const LOWEST_FIRST: String = "lowestFirst";

        public function NetGroupReplicationStrategy() {
            super();
        }
    }
}
