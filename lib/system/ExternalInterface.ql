package vantel.external {
    // Calls between content and the container that hosts the player (a
    // web page's script engine). This player runs in no container: the
    // interface is never available, so calling out or offering a callback
    // raises 2067 before anything reaches the container. No instance can
    // be made.
    [native(cls="ExternalInterfaceClass", methods="auto")]
    public final class ExternalInterface {
        public static var marshallExceptions: Boolean = false;

        public static native function get available(): Boolean;
        public static native function get activeX(): Boolean;
        public static native function get objectID(): String;

        public static function call(functionName: String, ...args): * {
            if (!available) Error.throwError(Error, 2067);
            return null;
        }

        public static function addCallback(functionName: String, closure: Function): void {
            if (!available) Error.throwError(Error, 2067);
        }
    }
}
