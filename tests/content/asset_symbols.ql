// --asset CLASS=FILE: the file becomes a symbol linked to the class; a
// class the block does not define is reported (1065) and the other symbols
// are linked all the same.
package {
    import vantel.media.Sound;

    public class Beep extends Sound {}
}

package {
    import vantel.display.Sprite;
    import vantel.media.Sound;
    import vantel.utils.getDefinitionByName;

    public class Main extends Sprite {
        public function Main() {
            var beep:Object = new (getDefinitionByName("Beep") as Class)();
            trace("Beep is a Sound: " + (beep is Sound));
        }
    }
}
