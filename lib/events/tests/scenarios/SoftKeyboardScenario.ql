package {
    import vantel.display.Sprite;
    import vantel.events.SoftKeyboardEvent;

    // The focus object and the object that asked for the soft keyboard; the
    // focus object cancels the keyboard's coming.
    public class SoftKeyboardScenario {
        public static var focus: Sprite = new Sprite();
        public static var asker: Sprite = new Sprite();

        private static function nameOf(o: Object): String {
            return o == asker ? "asker" : o == focus ? "focus" : String(o);
        }

        public static function heard(e: SoftKeyboardEvent): void {
            trace(nameOf(e.currentTarget) + ": " + e.type + " " + e.triggerType + " related " +
                  nameOf(e.relatedObject));
        }

        public static function cancelling(e: SoftKeyboardEvent): void {
            heard(e);
            e.preventDefault();
        }

        public static function objects(): Array {
            asker.needsSoftKeyboard = true;
            for each (var o: Sprite in [focus, asker]) {
                o.addEventListener("softKeyboardActivate", heard);
                o.addEventListener("softKeyboardDeactivate", heard);
            }
            focus.addEventListener("softKeyboardActivating", cancelling);
            return [focus, asker];
        }
    }
}
