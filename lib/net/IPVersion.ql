package vantel.net {
    // The names of the two address families.
    public final class IPVersion {
        public static const IPV4: String = "IPv4";
        public static const IPV6: String = "IPv6";

        public function IPVersion() {}
    }
}
