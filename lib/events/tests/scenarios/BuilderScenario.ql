package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    // The target of the builder table: a listener keeps the last event it
    // heard.
    public class BuilderScenario {
        public static var target: EventDispatcher = new EventDispatcher();
        public static var last: Event;

        public static function hear(e: Event): void {
            last = e;
        }

        public static function listen(type: String): void {
            last = null;
            target.addEventListener(type, hear);
        }

        public static function forget(type: String): void {
            target.removeEventListener(type, hear);
        }
    }
}
