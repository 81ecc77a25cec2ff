package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    // A dispatcher that stands for the stage, with a "resize" listener that
    // traces each event it hears.
    public class StageResizeScenario {
        public static var stage: EventDispatcher = new EventDispatcher();

        public static function heard(e: Event): void {
            trace(e.type + " at the stage: " + (e.target == stage) + ", bubbles: " + e.bubbles);
        }

        public static function dispatcher(): EventDispatcher {
            stage.addEventListener("resize", heard);
            return stage;
        }
    }
}
