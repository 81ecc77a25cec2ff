// A local shared object in a sandbox of the case's own, played twice: the
// first play finds nothing stored, the second reads what the first flushed.
// Around it: the backup flag set before the store's folders exist, the
// loose comparison of setProperty, clearing, and an object without a store.
package {
    import vantel.display.Sprite;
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
