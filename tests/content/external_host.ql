// Content in a page that hosts the player (a Node page, external_host_page.js):
// calls go to the page's script engine as call expressions over the support
// script's encoders, or as invoke requests where the engine does not know
// the function; a name that is no dotted identifier path reaches nothing.
// The functions content offers come back as the page's calls after the
// frame: XML and source-form requests, a replaced registration, errors
// thrown on or carried as exceptions.
package {
    import vantel.display.Sprite;
    import vantel.external.ExternalInterface;

    public class Main extends Sprite {
        public function Main() {
            trace("available " + ExternalInterface.available + ", activeX " + ExternalInterface.activeX +
                  ", objectID " + ExternalInterface.objectID);
            trace("f " + ExternalInterface.call("f"));
            trace("sum " + ExternalInterface.call("sum", 2, 3));
            var tricky: String = "q\"\\\n\u2028'";
            var back: Array = ExternalInterface.call("echo", "a<b&'\"", [1, [2]], {x: 1}, new Date(0), null, true,
                                                     tricky);
            trace("echo " + back.length + ": " + back[0] + " | " + back[1][0] + "," + back[1][1][0] + " | " +
                  back[2].x + " | " + (back[3] is Date) + " " + back[3].time + " | " + back[4] + " | " + back[5] +
                  " | " + (back[6] == tricky));
            var holes: Array = ExternalInterface.call("holes");
            trace("holes " + holes.length + ": " + holes[0] + "," + holes[1] + "," + holes[2]);
            trace("not a name " + ExternalInterface.call("alert(1);x"));
            trace("thrower " + ExternalInterface.call("thrower"));
            ExternalInterface.marshallExceptions = true;
            try {
                ExternalInterface.call("thrower");
            } catch (e: Error) {
                trace("thrower: " + e.message);
            }
            ExternalInterface.marshallExceptions = false;
            var holed: Array = [1];
            holed[2] = "three";
            trace("by invoke " + ExternalInterface.call("invokeOnly", holed, {"id\"<": "&"}));

            ExternalInterface.addCallback("greet", function (who: String, n: Number = 0): Object {
                return {first: who};
            });
            ExternalInterface.addCallback("greet", function (who: String, n: Number = 0): Object {
                return {hello: who + " " + n};
            });
            ExternalInterface.addCallback("names", function (): Object {
                var o: Object = {};
                o["a\"b"] = 1;
                o["c<d"] = "e&f";
                return o;
            });
            ExternalInterface.addCallback("fail", function (): void {
                throw new Error("bad");
            });
            ExternalInterface.addCallback("marshall", function (): String {
                ExternalInterface.marshallExceptions = true;
                return "on";
            });
        }
    }
}
