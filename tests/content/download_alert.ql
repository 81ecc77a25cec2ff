// A download on this platform: a resolvable URL raises the shell's error
// alert once (the check beside this case counts it in the system log) and
// the call returns with the reference free again; a URL with no host is
// refused with an error, with no alert.
package {
    import vantel.display.Sprite;
    import vantel.net.FileReference;
    import vantel.net.URLRequest;

    public class Main extends Sprite {
        public function Main() {
            var file:FileReference = new FileReference();
            try {
                file.download(new URLRequest("http://127.0.0.1:9/report.txt"));
                trace("download returned");
            } catch (e:Error) {
                trace("download threw " + e.errorID);
            }
            try {
                file.download(new URLRequest("http://127.0.0.1:9/again.txt"), "again.txt");
                trace("a second download returned: the reference is not busy");
            } catch (e:Error) {
                trace("second download threw " + e.errorID);
            }
            try {
                file.download(new URLRequest("http://"));
                trace("no host: returned");
            } catch (e:Error) {
                trace("no host: " + e.errorID);
            }
        }
    }
}
