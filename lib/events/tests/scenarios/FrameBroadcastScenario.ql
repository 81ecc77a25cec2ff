package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    // A dispatcher with an "enterFrame" listener that nothing but the
    // runner's locals holds.
    public class FrameBroadcastScenario {
        public static function listening(): EventDispatcher {
            var d: EventDispatcher = new EventDispatcher();
            d.addEventListener("enterFrame", hear);
            return d;
        }

        public static function hear(e: Event): void {
            trace("heard", e.type);
        }
    }
}
