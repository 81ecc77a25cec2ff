// Content played as if served from the network (--sandbox remote): its
// sandbox, a collection request that does nothing and raises nothing, no
// CPU figure outside the trusted domain, the clipboard refused outside
// user input (2176) after the null check (2007), and the commands to the
// host: those that need no permission are taken, any other needs the right
// to script the host page, which cannot be found (2149).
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
            trace("processCPUUsage " + System.processCPUUsage);
            trace("setClipboard(null): " + errorOf(function (): void { System.setClipboard(null); }));
            trace("setClipboard(\"x\"): " + errorOf(function (): void { System.setClipboard("x"); }));
            for each (var command: String in ["quit", "fullscreen", "Quit"])
                trace("zscommand " + command + ": " + errorOf(function (): void { zscommand(command, null); }));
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
