package {
    import vantel.display.Sprite;
    import vantel.events.MouseEvent;

    // A sprite the runner makes the stage's root object, tracing the
    // local point of each mouse down it hears.
    public class MouseScenario {
        public static var root: Sprite = new Sprite();

        public static function heard(e: MouseEvent): void {
            trace(e.type + " at " + e.localX + ", " + e.localY);
        }

        public static function dispatcher(): Sprite {
            root.addEventListener("mouseDown", heard);
            return root;
        }
    }
}
