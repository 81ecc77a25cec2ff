// A local shared object in a sandbox of the case's own, played twice: the
// first play finds nothing stored, the second reads what the first flushed.
// The values go in the newer encoding (a ByteArray and a Date come back as
// such), an object set to the older one in that. Around it: the backup
// flag set before the store's folders exist, the loose comparison of
// setProperty, clearing, and an object without a store.
package {
    import vantel.display.Sprite;
    import vantel.utils.ByteArray;
    import vantel.net.NetConnection;
    import vantel.net.SharedObject;
    import vantel.net.SharedObjectFlushStatus;

    public class Main extends Sprite {
        public function Main() {
            SharedObject.preventBackup = true;
            var so: SharedObject = SharedObject.getLocal("scores");
            trace("same object: " + (SharedObject.getLocal("scores") === so) + ", client is itself: " +
                  (so.client === so) + ", encoding " + so.objectEncoding);
            trace("stored: plays " + so.data.plays + ", name " + so.data.name + ", list " + so.data.list +
                  ", nested " + (so.data.nested ? so.data.nested.inner : undefined));
            so.data.plays = (so.data.plays === undefined ? 0 : so.data.plays) + 1;
            so.data.name = "ann";
            so.data.list = [1, 2, 3];
            so.data.nested = {inner: "deep"};
            // Values only the newer encoding keeps, and a function, which is
            // never stored.
            trace("stored: bytes " + (so.data.bytes is ByteArray ? "a ByteArray " + so.data.bytes : so.data.bytes) +
                  ", date " + (so.data.when is Date ? so.data.when.time : so.data.when) + ", function " +
                  typeof so.data.fn);
            var bytes: ByteArray = new ByteArray();
            bytes.writeUTFBytes("abc");
            so.data.bytes = bytes;
            so.data.when = new Date(86400000);
            so.data.fn = function(): void {};
            // An object kept in the older encoding reads back as well.
            var older: SharedObject = SharedObject.getLocal("older");
            trace("older: stored " + older.data.n + ", list " + older.data.list + ", function " + typeof older.data.fn);
            older.objectEncoding = 0;
            older.data.n = (older.data.n === undefined ? 0 : older.data.n) + 10;
            older.data.list = ["x", "y"];
            older.data.fn = function(): void {};
            trace("older flush: " + older.flush() + " encoding " + older.objectEncoding);
            var status: String = so.flush();
            trace("flush: " + status + " " + (status == SharedObjectFlushStatus.FLUSHED));
            trace("preventBackup after the flush: " + SharedObject.preventBackup);
            trace("size above 0: " + (so.size > 0));
            trace("flush unchanged: " + so.flush());
            try {
                so.connect(new NetConnection());
            } catch (e: Error) {
                trace("connect without a server: " + e.errorID + " " + e.message);
            }

            var scratch: SharedObject = SharedObject.getLocal("scratch");
            scratch.data.x = 5;
            trace("scratch flush: " + scratch.flush() + ", size above 0: " + (scratch.size > 0));
            scratch.clear();
            var names: Array = [];
            for (var n: String in scratch.data) names.push(n);
            trace("after clear: [" + names + "] size " + scratch.size);

            var recorder: DirtyRecorder = new DirtyRecorder();
            recorder.data.a = "1";
            recorder.setProperty("a", 1);
            trace("setProperty a 1 over '1': " + typeof recorder.data.a + " marked " + recorder.marked);
            recorder.data.b = null;
            recorder.setProperty("b", undefined);
            trace("setProperty b undefined over null: marked " + recorder.marked);
            recorder.setProperty("a", 2);
            trace("setProperty a 2: " + recorder.data.a + " marked " + recorder.marked + " error " + recorder.error);

            var bare: SharedObject = new SharedObject();
            trace("without a store: size " + bare.size);
            try {
                bare.connect(null);
            } catch (e: Error) {
                trace("connect without a store: " + e.errorID);
            }
            try {
                bare.flush();
            } catch (e: Error) {
                trace("flush without a store: " + e.errorID + " " + e.message);
            }
            try {
                SharedObject.getLocal(null);
            } catch (e: Error) {
                trace("getLocal(null): " + e.errorID);
            }
            try {
                bare.objectEncoding;
            } catch (e: Error) {
                trace("objectEncoding without a store: " + e.errorID);
            }
            try {
                SharedObject.getRemote("remote", null, 5);
            } catch (e: Error) {
                trace("getRemote with a persistence of 5: " + e.errorID);
            }
            try {
                so.objectEncoding = 5;
            } catch (e: Error) {
                trace("objectEncoding 5: " + e.errorID + ", still " + so.objectEncoding);
            }
            try {
                so.client = null;
            } catch (e: Error) {
                trace("client null: " + e.errorID + ", client is itself: " + (so.client === so));
            }
        }
    }
}

import vantel.net.SharedObject;

class DirtyRecorder extends SharedObject {
    public var marked: String = "";
    public var error: int = 0;

    override public function setDirty(propertyName: String): void {
        marked += "[" + propertyName + "]";
        try {
            super.setDirty(propertyName);
        } catch (e: Error) {
            error = e.errorID;
        }
    }
}
