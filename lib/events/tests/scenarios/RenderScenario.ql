package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    // A display dispatcher's "render" listener, added and removed by the
    // runner's calls.
    public class RenderScenario {
        public static var d: EventDispatcher = new EventDispatcher();

        public static function hear(e: Event): void {
        }

        public static function dispatcher(): EventDispatcher {
            return d;
        }

        public static function listen(): void {
            d.addEventListener("render", hear);
        }

        public static function unlisten(): void {
            d.removeEventListener("render", hear);
        }
    }
}
