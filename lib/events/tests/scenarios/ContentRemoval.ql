package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    // One dispatcher with listeners of two content files (the runner
    // switches the content between addFirst and addSecond) and the counted
    // types.
    public class ContentRemoval {
        public static var log: Array = [];
        public static var d: EventDispatcher;

        private static function named(name: String): Function {
            return function (e: Event): void { log.push(name); };
        }

        public static function counted(e: Event): void {
        }

        public static function addFirst(): void {
            d = new EventDispatcher();
            d.addEventListener("go", named("a1"));
            d.addEventListener("go", named("a2"), false, 3);
            d.addEventListener("uncaughtError", counted);
            d.addEventListener("uncaughtError", counted);
            d.addEventListener("touchBegin", counted);
            d.addEventListener("gestureZoom", counted);
            d.addEventListener("proximityMove", counted);
        }

        // The dispatcher joins the ones the player reaches: those that hear
        // the application's activation.
        public static function hearActivation(): void {
            d.addEventListener("activate", counted);
        }

        public static function addSecond(): void {
            d.addEventListener("go", named("b1"));
        }

        public static function dispatcher(): EventDispatcher {
            return d;
        }

        public static function run(): void {
            d.dispatchEvent(new Event("go"));
            trace(log.length ? log.join(" ") : "nobody");
            log = [];
        }

        public static function removeCounted(): void {
            d.removeEventListener("uncaughtError", counted);
            d.removeEventListener("uncaughtError", counted);
            d.removeEventListener("touchBegin", counted);
        }
    }
}
