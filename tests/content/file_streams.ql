// Files and file streams from application content in its own sandbox: a
// folder made in the storage directory, a file written and read back
// through a stream (typed values in both byte orders), the listing, a copy
// into the folder's own sub-folder refused with 3014, an update in place,
// the browse this platform refuses (3230) and the deletion.
package {
    import vantel.display.Sprite;
    import vantel.events.IOErrorEvent;
    import vantel.filesystem.File;
    import vantel.filesystem.FileMode;
    import vantel.filesystem.FileStream;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var folder: File;

        public function Main() {
            folder = File.applicationStorageDirectory.resolvePath("streams");
            folder.createDirectory();
            folder.resolvePath("inner").createDirectory();
            var data: File = folder.resolvePath("data.bin");
            var out: FileStream = new FileStream();
            out.open(data, FileMode.WRITE);
            out.writeInt(-2);
            out.endian = "littleEndian";
            out.writeShort(0x1234);
            out.writeDouble(0.5);
            out.writeUTF("héllo");
            out.close();
            trace("written: " + data.size + " bytes");

            var back: FileStream = new FileStream();
            back.open(data, FileMode.READ);
            var bytes: ByteArray = new ByteArray();
            back.readBytes(bytes, 0, 6);
            trace("raw: " + bytes[0] + " " + bytes[3] + " " + bytes[4] + " " + bytes[5]);
            back.position = 0;
            trace("int " + back.readInt());
            back.endian = "littleEndian";
            trace("short " + back.readUnsignedShort().toString(16) + ", double " + back.readDouble() + ", utf " +
                  back.readUTF() + ", left " + back.bytesAvailable);
            back.close();

            var update: FileStream = new FileStream();
            update.open(data, FileMode.UPDATE);
            update.readByte();
            update.writeByte(7);
            update.close();
            back.open(data, FileMode.READ);
            trace("after the update: " + back.readUnsignedByte() + " " + back.readUnsignedByte());
            back.close();

            var names: Array = [];
            for each (var f: File in folder.getDirectoryListing())
                names.push(f.name + (f.isDirectory ? "/" : ""));
            names.sort();
            trace("listing: " + names.join(" "));
            try {
                folder.copyTo(folder.resolvePath("inner/copy"));
            } catch (e: Error) {
                trace("copy into its own sub-folder: " + e.errorID);
            }

            folder.addEventListener(IOErrorEvent.IO_ERROR, function (e: IOErrorEvent): void {
                trace("browse: ioError " + e.errorID);
            });
            folder.browseForDirectory("pick");

            data.deleteFile();
            trace("deleted: exists " + data.exists);
        }
    }
}
