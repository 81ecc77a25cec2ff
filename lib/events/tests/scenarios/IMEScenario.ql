package {
    import vantel.events.EventDispatcher;
    import vantel.events.IMEEvent;

    // A dispatcher hearing input-method events; the composition start
    // gives the event a client object.
    public class IMEScenario {
        public static var target: EventDispatcher = new EventDispatcher();
        public static var client: Object = {name: "client"};

        public static function heard(e: IMEEvent): void {
            trace(e.type + " " + e.text);
        }

        public static function starting(e: IMEEvent): void {
            trace(e.type + " bubbles " + e.bubbles);
            e.imeClient = client;
        }

        public static function dispatcher(): EventDispatcher {
            target.addEventListener("imeComposition", heard);
            target.addEventListener("imeStartComposition", starting);
            return target;
        }
    }
}
