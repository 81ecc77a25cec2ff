// At API level 14 the platform has no encrypted local store: isSupported is
// false, setItem raises the IOError of code 8, and get, remove and reset
// pass without effect.
package {
    import vantel.data.EncryptedLocalStore;
    import vantel.display.Sprite;
    import vantel.utils.ByteArray;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        public function Main() {
            trace("isSupported " + EncryptedLocalStore.isSupported);
            try {
                var b: ByteArray = new ByteArray();
                b.writeByte(1);
                EncryptedLocalStore.setItem("k", b);
                trace("setItem: no error");
            } catch (e: Error) {
                trace("setItem: " + getQualifiedClassName(e) + " " + e.errorID + " " + e.message);
            }
            trace("getItem: " + EncryptedLocalStore.getItem("k"));
            EncryptedLocalStore.removeItem("k");
            EncryptedLocalStore.reset();
            trace("removeItem and reset pass");
        }
    }
}
