// Below API level 21 the store's folder is made on first use under the
// runtime's data folder ("ELS", then the application id), not under the
// application's own support folder; the items themselves are the keychain's,
// so the folder stays empty.
package {
    import vantel.data.EncryptedLocalStore;
    import vantel.display.Sprite;
    import vantel.filesystem.File;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        public function Main() {
            // The storage folder is "ID/Local Store" in the support folder; as a
            // sandboxed file it has no parent, as a plain path it has.
            var support: File = new File(File.applicationStorageDirectory.nativePath).parent.parent;
            var runtimeFolder: File = support.resolvePath("Corvane/Nimbra/ELS/dev.nimbra.testapp");
            var applicationFolder: File = support.resolvePath("dev.nimbra.testapp/ELS");
            trace("before: runtime data folder " + runtimeFolder.exists + ", application support folder " +
                  applicationFolder.exists);
            var b: ByteArray = new ByteArray();
            b.writeUTFBytes("kept in the keychain");
            EncryptedLocalStore.setItem("k", b);
            trace("after: runtime data folder " + runtimeFolder.exists + ", application support folder " +
                  applicationFolder.exists + ", PrivateEncryptedData " +
                  runtimeFolder.resolvePath("PrivateEncryptedData").exists);
            var back: ByteArray = EncryptedLocalStore.getItem("k");
            trace("read back: " + back.readUTFBytes(back.length));
        }
    }
}
