// Through the device shell, files report creator codes: a reference
// without a file refuses to tell (2037, as its size and type do), and a
// file's creator is read from the file, which here has none (null).
package {
    import vantel.display.Sprite;
    import vantel.filesystem.File;
    import vantel.net.FileReference;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        public function Main() {
            attempt("a reference without a file", function():* { return new FileReference().creator; });
            attempt("the application folder", function():* { return File.applicationDirectory.creator; });
        }

        private function attempt(what:String, body:Function):void {
            try {
                trace(what + ": " + body());
            } catch (e:Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID);
            }
        }
    }
}
