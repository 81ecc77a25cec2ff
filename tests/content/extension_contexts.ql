// Contexts of the linked test extension: calls checked for what native code
// returns and leaves acquired, the first of two functions of one name, one
// finalization however often a context is disposed, calls and data after
// that, the extension's folder, and a status event posted from a thread of
// the extension.
package {
    import vantel.display.BitmapData;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.StatusEvent;
    import vantel.external.ExtensionContext;
    import vantel.filesystem.File;
    import vantel.utils.ByteArray;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        private var context: ExtensionContext;
        private var frames: int = 0;

        public function Main() {
            context = ExtensionContext.createExtensionContext("casext", "main");
            trace("context made " + (context != null));
            var given: Object = {name: "given"};
            trace("echo gives the argument back " + (context.call("echo", given) === given) +
                  ", a number " + context.call("echo", 12) + ", nothing " + context.call("echo"));
            attempt("stray pointer", function (): * { return context.call("stray"); });
            var bytes: ByteArray = new ByteArray();
            bytes.writeByte(1);
            attempt("byte array left acquired", function (): * { return context.call("keepBytes", bytes); });
            trace("the native code wrote " + bytes[0] + ", releasing it now answers " +
                  context.call("releaseBytes", bytes));
            var bitmap: BitmapData = new BitmapData(4, 4);
            attempt("bitmap left acquired", function (): * { return context.call("keepBitmap", bitmap); });
            trace("the bitmap was released: releasing again answers " + context.call("releaseBitmap", bitmap));
            trace("two functions named which: " + context.call("which"));
            trace("greet: " + context.call("greet", "tiles"));
            attempt("unknown name", function (): * { return context.call("nothing"); });
            context.quillonData = "kept";
            trace("quillonData " + context.quillonData);

            attempt("null id", function (): * { return ExtensionContext.createExtensionContext(null, "x"); });
            trace("unknown id " + ExtensionContext.createExtensionContext("no.such.extension", "x"));
            var directory: File = ExtensionContext.getExtensionDirectory("casext");
            // The case's work folder, which holds the content file (outside
            // the sandbox, so the File does not see into it).
            trace("directory: a File " + (directory is File) + ", the content's folder " +
                  (directory.name.indexOf("content-case-extension_contexts-") == 0));
            attempt("directory of a null id", function (): * { return ExtensionContext.getExtensionDirectory(null); });
            attempt("directory of an unknown id", function (): * {
                return ExtensionContext.getExtensionDirectory("no.such.extension");
            });

            context.addEventListener(StatusEvent.STATUS, onStatus);
            context.call("postFromThread");
            trace("posted; the event comes on the main thread later");
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onStatus(e: StatusEvent): void {
            trace("status " + e.code + " " + e.level);
            var other: ExtensionContext = ExtensionContext.createExtensionContext("casext", "second");
            trace("poster live before dispose " + other.call("posterLive"));
            var before: int = int(other.call("finalized"));
            context.dispose();
            context.dispose();
            trace("finalized once by two disposals " + (int(other.call("finalized")) - before));
            trace("poster live after dispose " + other.call("posterLive"));
            attempt("call after dispose", function (): * { return context.call("echo", 1); });
            attempt("quillonData after dispose", function (): * { return context.quillonData; });
            attempt("set quillonData after dispose", function (): * { context.quillonData = 1; return "set"; });
            other.dispose();
        }

        private function onFrame(e: Event): void {
            if (++frames == 2) trace("done");
        }

        private static function attempt(what: String, body: Function): void {
            try {
                trace(what + ": " + body());
            } catch (e: Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID);
            }
        }
    }
}
