// Application content (--sandbox application, an app: URL of its own):
// its sandbox, a collection request taken without error, the clipboard's
// null check (2007) and a text put on it, and a command to the host in
// other letter case, which application content may send.
package {
    import vantel.display.Sprite;
    import vantel.system.Security;
    import vantel.system.System;
    import vantel.system.zscommand;

    public class Main extends Sprite {
        public function Main() {
            trace("sandboxType " + Security.sandboxType);
            System.gc();
            trace("gc() raised nothing");
            trace("processCPUUsage a number: " + !isNaN(System.processCPUUsage));
            trace("setClipboard(null): " + errorOf(function (): void { System.setClipboard(null); }));
            trace("setClipboard(\"x\"): " + errorOf(function (): void { System.setClipboard("x"); }));
            trace("zscommand Quit: " + errorOf(function (): void { zscommand("Quit", null); }));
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
