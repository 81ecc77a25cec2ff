package {
    import vantel.desktop.Icon;
    import vantel.events.IOErrorEvent;
    import vantel.filesystem.File;
    import vantel.filesystem.FileMode;
    import vantel.filesystem.FileStream;
    import vantel.filesystem.StorageVolume;
    import vantel.utils.ByteArray;
    import vantel.utils.getQualifiedClassName;

    // Files and synchronous streams from application content, in a folder
    // of the storage directory: the refused copies (onto the source, onto a
    // folder holding it, into a folder inside it, onto a file), the
    // listings' errors, a full folder deleted without its contents, the
    // backup exclusion of a folder not made yet, the browses this platform
    // refuses, the stream modes and the checks of the stream's members, an
    // update in place, and the descriptor read of the shell.
    public class FileCases {
        public static function main(): void {
            var root: File = File.applicationStorageDirectory.resolvePath("file-cases");
            if (root.exists)
                root.deleteDirectory(true);
            root.createDirectory();
            var a: File = root.resolvePath("a");
            a.createDirectory();
            var sub: File = a.resolvePath("sub");
            sub.createDirectory();
            var f: File = root.resolvePath("f.txt");
            var g: File = root.resolvePath("g.txt");
            write(f, "hello");
            write(g, "x");
            trace("made: a " + a.isDirectory + ", f exists " + f.exists + " size " + f.size + ", name " + f.name);

            check("copy a onto itself", function (): void { a.copyTo(a); });
            check("copy sub onto a, its parent", function (): void { sub.copyTo(a); });
            check("copy a into a/sub/c", function (): void { a.copyTo(sub.resolvePath("c")); });
            check("move a into a/sub/c", function (): void { a.moveTo(sub.resolvePath("c")); });
            check("copy f onto g", function (): void { f.copyTo(g); });
            check("copy f onto g, overwrite", function (): void { f.copyTo(g, true); });
            trace("  g holds " + read(g));
            check("copy a to b", function (): void { a.copyTo(root.resolvePath("b")); });
            trace("  b/sub is a directory " + root.resolvePath("b/sub").isDirectory);
            check("copy null", function (): void { a.copyTo(null); });
            check("copy to a file without a path", function (): void { a.copyTo(new File()); });

            check("listing f", function (): void { f.getDirectoryListing(); });
            check("listing a missing folder", function (): void { root.resolvePath("none").getDirectoryListing(); });
            trace("listing of the root: " + names(root.getDirectoryListing()));
            trace("listing of a/sub: " + names(sub.getDirectoryListing()));
            check("deleteDirectory of a full folder", function (): void { a.deleteDirectory(); });
            check("deleteDirectory of a full folder with its contents", function (): void { a.deleteDirectory(true); });
            trace("  a exists " + a.exists);
            check("deleteFile of a missing file", function (): void { root.resolvePath("none").deleteFile(); });

            var later: File = root.resolvePath("later");
            later.preventBackup = true;
            trace("preventBackup before the folder exists: " + later.preventBackup + ", exists " + later.exists);
            later.createDirectory();
            trace("after createDirectory: " + later.preventBackup);

            for each (var browse: String in ["browseForOpen", "browseForOpenMultiple", "browseForSave",
                                             "browseForDirectory"]) {
                var target: File = root.resolvePath("picked");
                target.addEventListener(IOErrorEvent.IO_ERROR, function (e: IOErrorEvent): void {
                    trace("  ioError " + e.errorID);
                });
                trace(browse);
                target[browse]("title");
            }

            // The device keeps no icon images for files: a new icon without
            // bitmaps each time; a file without a path has no icon.
            var icon: Icon = f.icon;
            trace("icon of f: " + getQualifiedClassName(icon) + ", bitmaps " + icon.bitmaps.length +
                  ", a new one each time " + (f.icon != icon));
            check("icon of a file without a path", function (): void { new File().icon; });

            var s: FileStream = new FileStream();
            check("read before open", function (): void { s.readByte(); });
            check("open with mode Read", function (): void { s.open(f, "Read"); });
            check("open a file without a path", function (): void { s.open(new File(), null); });
            check("open null", function (): void { s.open(null, FileMode.READ); });
            s.open(f, null);
            trace("null mode: bytesAvailable " + s.bytesAvailable + ", position " + s.position);
            check("write on a read stream", function (): void { s.writeByte(1); });
            var bytes: ByteArray = new ByteArray();
            check("readBytes 6 of 5", function (): void { s.readBytes(bytes, 0, 6); });
            trace("  position " + s.position);
            s.readBytes(bytes, 0, 0);
            trace("readBytes 0 took " + bytes.length + ": " + bytes.toString() + ", position " + s.position);
            check("endian x", function (): void { s.endian = "x"; });
            check("endian null", function (): void { s.endian = null; });
            check("objectEncoding 1", function (): void { s.objectEncoding = 1; });
            check("position -1", function (): void { s.position = -1; });
            s.endian = "littleEndian";
            trace("endian " + s.endian + ", objectEncoding " + s.objectEncoding + ", readAhead " + s.readAhead);
            s.close();
            check("readByte after close", function (): void { s.readByte(); });
            check("position after close", function (): void { s.position; });
            s.close();

            var log: File = root.resolvePath("log.txt");
            write(log, "ab");
            s.open(log, FileMode.APPEND);
            check("position in append mode", function (): void { s.position = 0; });
            s.writeUTFBytes("cd");
            s.close();
            s.open(log, FileMode.APPEND);
            s.writeUTFBytes("ef");
            s.close();
            trace("appended: " + read(log));

            var u: File = root.resolvePath("u.bin");
            write(u, "abc");
            s.open(u, FileMode.UPDATE);
            trace("update: read " + String.fromCharCode(s.readByte()));
            s.writeByte(90);
            s.close();
            trace("  now " + read(u));
            s.open(u, FileMode.WRITE);
            s.writeUTFBytes("0123456789");
            s.position = 4;
            s.truncate();
            s.position = 2;
            s.writeUTFBytes("x");
            s.close();
            trace("write, truncate at 4, x at 2: " + read(u));

            // What the shell does with its descriptor.
            var descriptor: File = root.resolvePath("descriptor.xml");
            write(descriptor, "<application><id>com.example.tiles</id></application>");
            var shell: FileStream = new FileStream();
            shell.open(descriptor, null);
            var text: ByteArray = new ByteArray();
            shell.readBytes(text, 0, uint(descriptor.size));
            shell.close();
            trace("descriptor: " + text.length + " bytes of " + descriptor.size + ": " + text.toString());

            var volume: StorageVolume = new StorageVolume(null, null, false, true, null, null);
            trace("volume: " + volume.rootDirectory + " " + volume.name + " " + volume.isWritable + " " +
                  volume.isRemovable + " " + volume.fileSystemType + " " + volume.drive);
            trace("modes: " + FileMode.READ + " " + FileMode.WRITE + " " + FileMode.UPDATE + " " + FileMode.APPEND);
            trace("separator " + File.separator + ", url of f ends with " +
                  f.url.substr(f.url.length - 16));
            var spaced: File = root.resolvePath("a b;c.txt");
            write(spaced, "1");
            var again: File = new File();
            again.url = spaced.url;
            trace("url and back: " + (again.nativePath == spaced.nativePath) + ", " + again.name + ", escaped " +
                  (spaced.url.indexOf("a%20b") >= 0));
            trace("charset " + File.systemCharset + ", roots " + File.getRootDirectories().length + " " +
                  File(File.getRootDirectories()[0]).nativePath);
            var temp: File = File.createTempFile();
            var tempFolder: File = File.createTempDirectory();
            trace("temporary file " + temp.exists + " " + temp.isDirectory + ", folder " + tempFolder.exists + " " +
                  tempFolder.isDirectory + ", apart " + (temp.nativePath != tempFolder.nativePath));
            temp.deleteFile();
            tempFolder.deleteDirectory();
            write(root.resolvePath(".x"), "h");
            trace("space available " + (root.spaceAvailable > 0) + ", hidden " + root.resolvePath(".x").isHidden +
                  " " + spaced.isHidden + ", link " + spaced.isSymbolicLink);
            root.deleteDirectory(true);
            trace("cleaned up: " + !root.exists);
        }

        private static function write(file: File, text: String): void {
            var s: FileStream = new FileStream();
            s.open(file, FileMode.WRITE);
            s.writeUTFBytes(text);
            s.close();
        }

        private static function read(file: File): String {
            var s: FileStream = new FileStream();
            s.open(file, FileMode.READ);
            var text: String = s.readUTFBytes(s.bytesAvailable);
            s.close();
            return text;
        }

        private static function names(files: Array): String {
            var list: Array = [];
            for each (var file: File in files)
                list.push(file.name + (file.isDirectory ? "/" : ""));
            list.sort();
            return list.join(" ");
        }

        private static function check(what: String, body: Function): void {
            try {
                body();
                trace(what + ": ok");
            } catch (e: Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID);
            }
        }
    }
}
