package {
    import vantel.net.registerClassAlias;

    // A class both sides define; each registers it under aliases of its own
    // choosing.
    public class BridgeTyped {
        public var v: int = 3;

        public static function register(alias: String): void {
            registerClassAlias(alias, BridgeTyped);
        }
    }
}
