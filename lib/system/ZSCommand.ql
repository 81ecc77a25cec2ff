// The content-to-host command channel: the package function zscommand and
// its internal native class, which queues the command for the player's
// host.
package vantel.system {
    [native(cls="ZSCommandClass", methods="auto")]
    internal final class ZSCommand {
        public static native function _zscommand(command: String, args: String): void;

        public function ZSCommand() {}
    }

    public function zscommand(command: String, args: String = ""): void {
        ZSCommand._zscommand(command, args);
    }
}
