package {
    import vantel.display.Sprite;
    import vantel.events.TextEvent;
    import vantel.geom.Rectangle;

    // The focus object of an input-method composition and of the soft
    // keyboard: it asks for the keyboard over an area of its own, and hears
    // the text the composition gives. The input-method client records what
    // it is told.
    public class CompositionScenario {
        public static var focus: Sprite = new Sprite();
        public static var client: Object = {
            updateComposition: function (text: String, attributes: Object, start: int, end: int): void {
                trace("client: updateComposition " + text + " " + start + " " + end);
            },
            confirmComposition: function (text: String, preserveSelection: Boolean): void {
                trace("client: confirmComposition " + text + " " + preserveSelection);
            }
        };

        public static function objects(): Array {
            focus.needsSoftKeyboard = true;
            focus.softKeyboardInputAreaOfInterest = new Rectangle(2, 3, 10, 4);
            focus.addEventListener(TextEvent.TEXT_INPUT, function (e: TextEvent): void {
                trace("focus: textInput " + e.text);
            });
            return [focus, client];
        }
    }
}
