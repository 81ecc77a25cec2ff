// Definitions found by name whose defining builtin scripts first run at the
// end of the stack (in the deepest handler of an overflow): the start of
// their scripts is cut short there, and later lookups, by name and by use,
// find the classes whole: the script runs again when next needed.
package {
    import vantel.display.Sprite;
    import vantel.utils.getDefinitionByName;

    public class Main extends Sprite {
        private var tried: Boolean = false;
        private var firstVector: String = "found";
        private var firstXml: String = "found";

        private function down(n: int): int {
            try {
                return down(n + 1) + 1;
            } catch (e: Error) {
                if (!tried) {
                    tried = true;
                    try {
                        getDefinitionByName("Vector.<int>");
                    } catch (e2: Error) {
                        firstVector = String(e2.errorID);
                    }
                    try {
                        getDefinitionByName("XML");
                    } catch (e3: Error) {
                        firstXml = String(e3.errorID);
                    }
                }
                throw e;
            }
            return 0;
        }

        public function Main() {
            try {
                down(0);
            } catch (e: Error) {
                trace("overflow " + e.errorID);
            }
            trace("first " + firstVector + " " + firstXml);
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
