// One focused input field of 10,000 characters on one line, for the
// soft-keyboard editor's keystroke.
package {
    import vantel.display.Sprite;
    import vantel.text.TextField;
    import vantel.text.TextFieldType;

    public class Main extends Sprite {
        public function Main() {
            var field: TextField = new TextField();
            field.type = TextFieldType.INPUT;
            field.width = 300;
            field.height = 24;
            field.needsSoftKeyboard = true;
            var text: String = "";
            for (var i: int = 0; i < 1000; i++) text += "abcdefghij";
            field.text = text;
            field.setSelection(text.length, text.length);
            addChild(field);
            stage.focus = field;
        }
    }
}
