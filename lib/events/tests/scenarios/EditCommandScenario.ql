package {
    import vantel.desktop.Clipboard;
    import vantel.display.Sprite;
    import vantel.events.Event;

    // The focus object of the edit-command keys: it traces each command,
    // tries to read the general clipboard on "copy" and "paste", and
    // cancels "cut".
    public class EditCommandScenario {
        public static var focus: Sprite = new Sprite();

        public static function heard(e: Event): void {
            var read: String = "";
            if (e.type == "copy" || e.type == "paste") {
                try {
                    read = " read " + Clipboard.generalClipboard.getString();
                } catch (error: SecurityError) {
                    read = " refused " + error.errorID;
                }
            }
            trace(e.type + " bubbles " + e.bubbles + " cancelable " + e.cancelable + read);
            if (e.type == "cut") e.preventDefault();
        }

        public static function textInput(e: Event): void {
            trace("textInput");
        }

        public static function objects(): Array {
            for each (var type: String in ["clear", "cut", "copy", "paste", "selectAll"])
                focus.addEventListener(type, heard);
            focus.addEventListener("textInput", textInput);
            return [focus];
        }
    }
}
