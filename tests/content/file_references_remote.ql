// File references from remote content: the dialogs and the download need a
// user's action (2176); what needs no dialog is refused as in any sandbox.
package {
    import vantel.display.Sprite;
    import vantel.utils.getQualifiedClassName;
    import vantel.net.FileReference;
    import vantel.net.FileReferenceList;
    import vantel.net.URLRequest;

    public class Main extends Sprite {
        public function Main() {
            var file:FileReference = new FileReference();
            attempt("browse", function():void { file.browse(); });
            attempt("list browse", function():void { new FileReferenceList().browse(); });
            attempt("download", function():void { file.download(new URLRequest("http://a.example.com/f.txt")); });
            attempt("save", function():void { file.save("text"); });
            attempt("name", function():void { trace(file.name); });
            attempt("load", function():void { file.load(); });
        }

        private function attempt(what:String, body:Function):void {
            try {
                body();
                trace(what + ": no error");
            } catch (e:Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID);
            }
        }
    }
}
