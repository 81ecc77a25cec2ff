// Definitions found by name whose defining builtin scripts first run at the
// end of the stack (in the deepest handler of an overflow): the start of
// their scripts is cut short there, and later lookups, by name and by use,
// find the classes whole: the script runs again when next needed.
// The deepest handler has less than a frame of this method left, so it only
// keeps the errors it caught: reading them there could overflow again. The
// handler is a finally clause: the overflow passes through every level, and
// a catch clause would make its scope object at each of them.
package {
    import vantel.display.Sprite;
    import vantel.utils.getDefinitionByName;

    public class Main extends Sprite {
        private var tried: Boolean = false;
        private var firstVector: Error = null;
        private var firstXml: Error = null;

        private function down(n: int): int {
            try {
                return down(n + 1) + 1;
            } finally {
                if (!tried) {
                    tried = true;
                    try {
                        getDefinitionByName("Vector.<int>");
                    } catch (e2: Error) {
                        firstVector = e2;
                    }
                    try {
                        getDefinitionByName("XML");
                    } catch (e3: Error) {
                        firstXml = e3;
                    }
                }
            }
            return 0;
        }

        public function Main() {
            try {
                down(0);
            } catch (e: Error) {
                trace("overflow " + e.errorID);
            }
            trace("first " + (firstVector ? firstVector.errorID : "found") + " " +
                  (firstXml ? firstXml.errorID : "found"));
            try {
                trace("vector by name " + (getDefinitionByName("Vector.<int>") === Vector.<int>));
            } catch (e4: Error) {
                trace("vector by name " + e4.errorID);
            }
            try {
                var v: Vector.<int> = new Vector.<int>(2);
                trace("vector made " + v.length);
            } catch (e5: Error) {
                trace("vector made " + e5.errorID);
            }
            try {
                trace("xml by name " + (getDefinitionByName("XML") === XML) + " " +
                      new XML("<a>1</a>").toXMLString());
            } catch (e6: Error) {
                trace("xml by name " + e6.errorID);
            }
        }
    }
}
