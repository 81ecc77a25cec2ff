package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;
    import vantel.events.KeyboardEvent;

    // Key events go to the native application before and after the path:
    // the runner makes app the application and root > leaf display objects.
    public class KeyScenario {
        public static var log: Array = [];
        public static var root: EventDispatcher = new EventDispatcher();
        public static var leaf: EventDispatcher = new EventDispatcher();
        public static var app: EventDispatcher = new EventDispatcher();

        public static function objects(): Array {
            return [root, leaf, app];
        }

        private static function hear(tag: String): Function {
            return function (e: Event): void { log.push(tag + ":" + e.eventPhase); };
        }

        public static function run(): void {
            app.addEventListener("keyDown", hear("app"));
            app.addEventListener("keyDown", hear("app-capture"), true);
            root.addEventListener("keyDown", hear("root-capture"), true);
            root.addEventListener("keyDown", hear("root"));
            leaf.addEventListener("keyDown", hear("leaf"));
            leaf.dispatchEvent(new KeyboardEvent("keyDown"));
            trace("key: " + log.join(" "));
            log = [];
            leaf.dispatchEvent(new Event("keyDown", true));
            trace("plain event: " + log.join(" "));
            log = [];
            app.addEventListener("appOnly", hear("app"));
            trace("the application's listeners count for any type:", leaf.willTrigger("appOnly"), leaf.willTrigger("neverHeard"));
        }
    }
}
