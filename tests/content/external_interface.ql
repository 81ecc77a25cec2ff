// The container interface and the clipboard's format and mode names, as
// content sees them in a player that no container hosts: nothing is
// available, calling out or offering a callback fails with 2067, and the
// class of static members makes no instance.
package {
    import vantel.desktop.Clipboard;
    import vantel.desktop.ClipboardFormats;
    import vantel.desktop.ClipboardTransferMode;
    import vantel.display.Sprite;
    import vantel.external.ExternalInterface;

    public class Main extends Sprite {
        public function Main() {
            trace("available " + ExternalInterface.available + ", activeX " + ExternalInterface.activeX +
                  ", objectID " + ExternalInterface.objectID + ", marshallExceptions " +
                  ExternalInterface.marshallExceptions);
            attempt("call", function (): void { ExternalInterface.call("alert", "hi"); });
            attempt("addCallback", function (): void { ExternalInterface.addCallback("ping", null); });
            attempt("new ExternalInterface", function (): void { new ExternalInterface(); });

            trace("formats " + [ClipboardFormats.TEXT_FORMAT, ClipboardFormats.HTML_FORMAT,
                                ClipboardFormats.RICH_TEXT_FORMAT, ClipboardFormats.URL_FORMAT,
                                ClipboardFormats.FILE_LIST_FORMAT, ClipboardFormats.BITMAP_FORMAT,
                                ClipboardFormats.FILE_PROMISE_LIST_FORMAT].join("|"));
            trace("modes " + [ClipboardTransferMode.ORIGINAL_PREFERRED, ClipboardTransferMode.ORIGINAL_ONLY,
                              ClipboardTransferMode.CLONE_PREFERRED, ClipboardTransferMode.CLONE_ONLY].join("|"));
            // A private clipboard keeps its text; remote content may not
            // read the general one.
            var own: Clipboard = new Clipboard();
            trace("private: set " + own.setData(ClipboardFormats.TEXT_FORMAT, "x") + ", has " +
                  own.hasFormat(ClipboardFormats.TEXT_FORMAT) + ", get " + own.getData(ClipboardFormats.TEXT_FORMAT));
            attempt("general getData", function (): void {
                Clipboard.generalClipboard.getData(ClipboardFormats.TEXT_FORMAT);
            });
            attempt("general setData", function (): void {
                Clipboard.generalClipboard.setData(ClipboardFormats.TEXT_FORMAT, "x");
            });
        }

        private static function attempt(what: String, body: Function): void {
            try {
                body();
                trace(what + ": no error");
            } catch (e: Error) {
                trace(what + ": " + e.name + " " + e.errorID);
            }
        }
    }
}
