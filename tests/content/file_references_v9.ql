// Content of version 9 has no data, load or save of file references (2014),
// and no busy rule: its browse is refused only while a dialog is open.
package {
    import vantel.display.Sprite;
    import vantel.utils.getQualifiedClassName;
    import vantel.net.FileReference;

    public class Main extends Sprite {
        public function Main() {
            var file:FileReference = new FileReference();
            attempt("data", function():void { trace(file.data); });
            attempt("load", function():void { file.load(); });
            attempt("save", function():void { file.save("text"); });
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
