// The runtime version query of an application under the device shell, to
// the update service the environment names (the test's loopback peer): sent
// once as the content starts, a GET of "/nimbra" with the runtime version,
// the application's id and the platform's part, from the player's user
// agent; once answered, the version's marker file is in the application's
// "#nimbraversion" folder. The first play puts an older version's marker in
// its place; the second play (the same application and storage) then asks
// again, with "update=t" and that version as "lastVer", and leaves only
// this version's marker. The peer's port comes as the invoke's argument.
package {
    import vantel.desktop.NativeApplication;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.InvokeEvent;
    import vantel.filesystem.File;
    import vantel.filesystem.FileMode;
    import vantel.filesystem.FileStream;
    import vantel.net.URLLoader;
    import vantel.net.URLRequest;

    public class Main extends Sprite {
        private var port: String;
        private var frames: int = 0;
        private var folder: File;

        public function Main() {
            folder = new File(File.applicationStorageDirectory.nativePath).parent.resolvePath("#nimbraversion");
            NativeApplication.nativeApplication.addEventListener(InvokeEvent.INVOKE, function (e: InvokeEvent): void {
                port = e.arguments[0];
            });
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                if (++frames == 10) ask();
            });
        }

        private function markers(): String {
            var names: Array = [];
            for each (var file: File in folder.getDirectoryListing()) names.push(file.name);
            return names.sort().join(" ");
        }

        private function ask(): void {
            var loader: URLLoader = new URLLoader();
            loader.addEventListener(Event.COMPLETE, function (e: Event): void {
                var requests: Array = String(loader.data).split("\n--\n");
                trace("queries: " + requests.length);
                var lines: Array = String(requests[requests.length - 1]).split("\n");
                var target: String = lines[0].split(" ")[1];
                trace("method " + lines[0].split(" ")[0] + ", path " + target.split("?")[0]);
                var keys: Array = [];
                var values: Object = {};
                for each (var pair: String in target.split("?")[1].split("&")) {
                    keys.push(pair.split("=")[0]);
                    values[pair.split("=")[0]] = pair.split("=")[1];
                }
                trace("keys " + keys.join(" "));
                trace("version " + values.version + ", appid " + values.appid + ", runtimeType " + values.runtimeType +
                      ", os " + values.os + ", arch " + values.arch + ", osVer and lang given " +
                      (values.osVer.length > 0 && values.lang.length > 0));
                if (values.update !== undefined) trace("update " + values.update + ", lastVer " + values.lastVer);
                for each (var line: String in lines)
                    if (line.indexOf("User-Agent: ") == 0) trace(line);
                trace("markers: " + markers());
                if (requests.length == 1) {
                    // An older runtime reported here before this one.
                    folder.resolvePath("3.9.0.1380").deleteFile();
                    var older: FileStream = new FileStream();
                    older.open(folder.resolvePath("3.8.0.1"), FileMode.WRITE);
                    older.close();
                    trace("markers now: " + markers());
                }
                trace("done");
            });
            loader.load(new URLRequest("http://127.0.0.1:" + port + "/recorded"));
        }
    }
}
