// The path algebra of File in the application sandbox: normalized paths,
// resolving and relating paths (with and without "..", across mounted
// volumes), the sandboxed folders' URLs and their clamp, the URL forms
// taken and refused, the parents that do not exist, and the errors of
// opening a file with the default application.
package {
    import vantel.display.Sprite;
    import vantel.filesystem.File;

    public class Main extends Sprite {
        public function Main() {
            for each (var path: String in ["/a//b/./c/", "/../x", "/", "/a/.../b c"])
                trace("normalized " + path + " -> " + new File(path).nativePath);
            attempt("empty path", function (): * { return new File("").nativePath; });
            attempt("relative path", function (): * { return new File("a/b").nativePath; });
            attempt("null resolvePath", function (): * { return new File("/a").resolvePath(null); });
            attempt("pathless resolvePath", function (): * { return new File().resolvePath("x"); });
            trace("resolve ../../../c from /a/b -> " + new File("/a/b").resolvePath("../../../c").nativePath);
            trace("resolve /etc from /a/b -> " + new File("/a/b").resolvePath("/etc").nativePath);

            var ab: File = new File("/a/b");
            for each (var other: String in ["/a/b/c/d", "/a/x", "/a/b", "/q"])
                trace("relative " + other + ": " + ab.getRelativePath(new File(other)) + " / with dots: " +
                      ab.getRelativePath(new File(other), true));
            trace("across volumes: " + new File("/Volumes/A/x").getRelativePath(new File("/Volumes/B/y"), true));
            trace("parent of / " + new File("/").parent + ", of /a/b " + ab.parent.nativePath);

            var store: File = File.applicationStorageDirectory;
            var root: String = store.nativePath;
            trace("storage ends with Local Store " + (root.substr(-12) == "/Local Store") + ", exists " + store.exists);
            trace("storage read twice: the same object " + (File.applicationStorageDirectory == store));
            trace("storage url " + store.url + ", parent " + store.parent);
            var spaced: File = store.resolvePath("x y");
            trace("x y url " + spaced.url);
            var climbed: File = new File("app-storage:/a/../../b");
            trace("app-storage:/a/../../b -> storage + " + climbed.nativePath.substr(root.length) + ", url " +
                  climbed.url);
            trace("out of the storage folder -> storage + '" + store.resolvePath("../..").nativePath.substr(root.length) +
                  "', sibling -> storage + '" +
                  store.resolvePath("../Local Store2/x").nativePath.substr(root.length) + "'");
            var etc: File = store.resolvePath("/etc");
            trace("/etc from the storage folder: url " + etc.url);
            trace("clone keeps the folder: " + spaced.clone().url);

            for each (var url: String in ["FILE:///tmp/x", "file://localhost/tmp/x", "file:///tmp/a%20b"])
                trace("url " + url + " -> " + new File(url).nativePath + " -> " + new File(url).url);
            for each (var bad: String in ["file://server/tmp/x", "file:tmp/x", "http://x/y", "tmp/x"]) {
                attempt("url " + bad, function (): * {
                    var f: File = new File("/");
                    f.url = bad;
                    return f.nativePath;
                });
            }
            attempt("open in the application folder", function (): * {
                File.applicationDirectory.resolvePath("x").openWithDefaultApplication();
            });
            attempt("open a missing file", function (): * {
                store.resolvePath("missing.txt").openWithDefaultApplication();
            });
        }

        private static function attempt(what: String, body: Function): void {
            try {
                trace(what + ": " + body());
            } catch (e: Error) {
                trace(what + ": " + e.name + " " + e.errorID);
            }
        }
    }
}
