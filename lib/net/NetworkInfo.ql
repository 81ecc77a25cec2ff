package vantel.net {
    import vantel.events.EventDispatcher;

    // The device's network interfaces, not enumerable on this platform: no
    // instance, no list.
    public class NetworkInfo extends EventDispatcher {
        public function NetworkInfo() {
            super();
            Error.throwError(ArgumentError, 2012, "NetworkInfo");
        }

        public static final function get isSupported(): Boolean {
            return false;
        }

        public static final function get networkInfo(): NetworkInfo {
            return null;
        }

        public function findInterfaces(): Vector.<NetworkInterface> {
            return null;
        }
    }
}
