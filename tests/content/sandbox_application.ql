// Application content (--sandbox application, an app: URL of its own):
// its sandbox, a collection request taken without error, the clipboard's
// null check (2007) and a text put on it, and a command to the host in
// other letter case, which application content may send; an image in a
// field's HTML text, which application content does not show (no record,
// no placeholder).
package {
    import vantel.display.Sprite;
    import vantel.system.Security;
    import vantel.system.System;
    import vantel.system.zscommand;
    import vantel.text.TextField;

    public class Main extends Sprite {
        public function Main() {
            trace("sandboxType " + Security.sandboxType);
            System.gc();
            trace("gc() raised nothing");
            trace("processCPUUsage a number: " + !isNaN(System.processCPUUsage));
            trace("setClipboard(null): " + errorOf(function (): void { System.setClipboard(null); }));
            trace("setClipboard(\"x\"): " + errorOf(function (): void { System.setClipboard("x"); }));
            trace("zscommand Quit: " + errorOf(function (): void { zscommand("Quit", null); }));
            var field: TextField = new TextField();
            field.htmlText = "x<img src=\"pic.png\" width=\"20\" height=\"20\">y";
            trace("img in htmlText: \"" + field.text + "\" length " + field.length);
        }

        private static function errorOf(f: Function): String {
            try {
                f();
            } catch (e: Error) {
                return e.name + " " + e.errorID;
            }
            return "taken";
        }
    }
}
