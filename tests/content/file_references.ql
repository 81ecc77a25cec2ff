// File references in the application sandbox, where this platform's file
// dialogs open and end cancelled: browse answers true and two ticks later
// "cancel" arrives once, with the reference free again (the upload after
// it is refused for the missing file, not as busy); while the dialog is
// open another browse, a download or a save is refused with 2041. The list
// browses the same way. Then the refusals: a name before any choice
// (2037), upload with an empty field name (2085), with a ByteArray as
// data (2127) and of a PUT request (2004), download names with prohibited characters (2087), filter
// arrays mixing macType (2097), save of null (ArgumentError "data"), and a
// save whose dialog is cancelled ("cancel", nothing written).
package {
    import vantel.display.Sprite;
    import vantel.utils.getQualifiedClassName;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.net.FileFilter;
    import vantel.net.FileReference;
    import vantel.net.FileReferenceList;
    import vantel.net.URLRequest;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var frame:int = 0;
        private var step:int = 0;
        private var file:FileReference = new FileReference();
        private var list:FileReferenceList = new FileReferenceList();
        private var saver:FileReference = new FileReference();

        public function Main() {
            file.addEventListener(Event.CANCEL, function(e:Event):void {
                trace("cancel on the reference, after the browse returned");
                step = 1;
            });
            list.addEventListener(Event.CANCEL, function(e:Event):void {
                trace("cancel on the list, files " + list.fileList.length);
                step = 3;
            });
            saver.addEventListener(Event.CANCEL, function(e:Event):void {
                trace("cancel of the save");
                if (step != 4) return;
                // Free again: a save of an empty array opens its dialog.
                attempt("save again, now free", function():void { saver.save(new ByteArray()); });
                step = 5;
            });
            for each (var other:String in [Event.SELECT, Event.OPEN, Event.COMPLETE, IOErrorEvent.IO_ERROR]) {
                file.addEventListener(other, unexpected);
                list.addEventListener(other, unexpected);
                saver.addEventListener(other, unexpected);
            }
            addEventListener(Event.ENTER_FRAME, onFrame);

            attempt("name before a choice", function():void { trace(file.name); });
            trace("extension before a choice: " + file.extension);
            trace("browse: " + file.browse());
            attempt("a second browse meanwhile", function():void { file.browse(); });
            attempt("a list browse meanwhile", function():void { list.browse(); });
            attempt("a download meanwhile", function():void {
                file.download(new URLRequest("http://a.example.com/f.txt"));
            });
            // The save's dialog cannot open: refused at once, the reference
            // left free (its later save opens).
            attempt("a save meanwhile", function():void { saver.save("text"); });
        }

        private function onFrame(e:Event):void {
            frame++;
            if (step == 1) {
                step = 2;
                trace("list browse: " + list.browse());
                attempt("a reference browse meanwhile", function():void { file.browse(); });
            } else if (step == 3) {
                step = 4;
                refusals();
                saver.save("h\u00e9llo", "greeting.txt");
                attempt("a second save meanwhile", function():void { saver.save("again"); });
            } else if (step == 5) {
                step = 6;
                trace("done");
            }
        }

        private function refusals():void {
            var request:URLRequest = new URLRequest("http://a.example.com/up");
            attempt("upload with an empty field name", function():void { file.upload(request, ""); });
            var posted:URLRequest = new URLRequest("http://a.example.com/up");
            posted.method = "POST";
            posted.data = new ByteArray();
            attempt("upload of ByteArray data", function():void { file.upload(posted); });
            // The application may make a request of any method; an upload
            // still takes only GET and POST, in either case.
            for each (var method:String in ["PUT", "put"]) {
                var put:URLRequest = new URLRequest("http://a.example.com/up");
                put.method = method;
                attempt("upload of a " + method + " request", function():void { file.upload(put); });
            }
            attempt("upload before a choice", function():void { file.upload(request); });
            attempt("uploadUnencoded of a GET request", function():void { file.uploadUnencoded(request); });
            attempt("download named a:b", function():void { file.download(request, "a:b"); });
            attempt("download named x%y", function():void { file.download(request, "x%y"); });
            attempt("download of ByteArray data", function():void { file.download(posted); });
            attempt("filters with and without macType", function():void {
                file.browse([new FileFilter("Images", "*.jpg", "JPEG"), new FileFilter("Text", "*.txt")]);
            });
            attempt("filters without an extension", function():void {
                file.browse([new FileFilter("Images", "")]);
            });
            attempt("filters holding something else", function():void { file.browse(["*.jpg"]); });
            attempt("save(null)", function():void { saver.save(null); });
            attempt("save(undefined)", function():void { saver.save(undefined); });
            attempt("load before a choice", function():void { file.load(); });
            trace("data before a load: " + file.data);
            trace("creator: " + file.creator);
        }

        private function unexpected(e:Event):void {
            trace("unexpected " + e.type + " on " + (e.target == list ? "the list" : "a reference"));
        }

        private function attempt(what:String, body:Function):void {
            try {
                body();
                trace(what + ": no error");
            } catch (e:Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID + (e.errorID == 0 ? " " + e.message : ""));
            }
        }
    }
}
