package vantel.display {
    import vantel.events.EventDispatcher;

    // A window of the application; its members come with the window API.
    // Windows on this platform have no menus.
    public class NativeWindow extends EventDispatcher {
        public static function get supportsMenu(): Boolean {
            return false;
        }
    }
}
