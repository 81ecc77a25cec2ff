// Shared objects in both encodings, flushed once; shared_object_files_check.py
// reads the files back byte for byte.
package {
    import vantel.display.Sprite;
    import vantel.net.SharedObject;

    public class Main extends Sprite {
        public function Main() {
            var newer: SharedObject = SharedObject.getLocal("newer");
            newer.data.list = [1, "two", {k: "two"}];
            newer.data.fn = function(): void {};
            trace("newer: " + newer.flush() + " encoding " + newer.objectEncoding);
            var older: SharedObject = SharedObject.getLocal("older");
            older.objectEncoding = 0;
            older.data.o = {k: true, n: 1.5};
            trace("older: " + older.flush() + " encoding " + older.objectEncoding);
        }
    }
}
