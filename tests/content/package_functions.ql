// The package functions from content: definitions found by name in the
// content's own domain and in the player library below it, the names of
// classes, aliases, and the player's error classes.
package {
    import vantel.display.DisplayObject;
    import vantel.display.Sprite;
    import vantel.errors.ScriptTimeoutError;
    import vantel.errors.StackOverflowError;
    import vantel.net.registerClassAlias;
    import vantel.utils.describeType;
    import vantel.utils.getDefinitionByName;
    import vantel.utils.getQualifiedClassName;
    import vantel.utils.getQualifiedSuperclassName;

    public class Main extends Sprite {
        public function Main() {
            trace("Main by name: " + (getDefinitionByName("Main") === Main) + ", Sprite both ways: " +
                  (getDefinitionByName("vantel.display.Sprite") === Sprite) + " " +
                  (getDefinitionByName("vantel.display::Sprite") === Sprite));
            trace("vectors: " + (getDefinitionByName("Vector.<String>") === Vector.<String>) + " " +
                  (getDefinitionByName("Vector.<Vector.<int>>") === Vector.<Vector.<int>>) + " " +
                  (getDefinitionByName("Vector.<Main>") === Vector.<Main>));
            trace("unknown: " + errorOf("no.such.Thing") + ", null: " + errorOf(null));
            trace("names: " + getQualifiedClassName(this) + ", " + getQualifiedSuperclassName(this) + ", " +
                  getQualifiedClassName(DisplayObject) + ", " + getQualifiedSuperclassName(Sprite));
            trace("alias before: " + describeType(this).@alias.length());
            registerClassAlias("main.alias", Main);
            trace("alias after: " + describeType(this).@alias + " " + describeType(Main).@alias);
            var overflow: StackOverflowError = new StackOverflowError();
            trace("StackOverflowError: [" + overflow.message + "] " + overflow.errorID + " " + overflow.name);
            var timeout: ScriptTimeoutError = new ScriptTimeoutError("x", 5);
            trace("ScriptTimeoutError: " + timeout.message + " " + timeout.errorID + " " + timeout.name + " " +
                  (timeout is Error));
        }

        private static function errorOf(name: String): String {
            try {
                getDefinitionByName(name);
            } catch (e: Error) {
                return e.name + " " + e.errorID;
            }
            return "no error";
        }
    }
}
