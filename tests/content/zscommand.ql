// Commands to the host from content: a null command is refused (2007); the
// five commands that need no permission are taken whatever the content's
// rights, with an argument or a null one ("exec" runs nothing), and the
// content goes on; a command in other letter case needs the right to script
// the host like any other.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.system.zscommand;

    public class Main extends Sprite {
        private var frame: int = 0;

        public function Main() {
            send(null, "x");
            send("quit", null);
            send("fullscreen", "true");
            send("allowscale", "false");
            send("trapAllKeys", null);
            send("exec", "/bin/sh -c 'echo reached a shell'");
            send("Quit", null);
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            frame++;
            trace("frame " + frame);
        }

        private static function send(command: String, argument: String): void {
            try {
                zscommand(command, argument);
                trace(command + ": taken");
            } catch (e: Error) {
                trace(command + ": " + e.name + " " + e.errorID + " " + e.message);
            }
        }
    }
}
