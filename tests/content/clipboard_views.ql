// A clipboard seen as a web page's script sees it: drop effects and the
// allowed effects of a drag, text/uri-list lines split only between word
// characters, file lists (also array-like ones) checked for files, the
// MIME types, and the drag options' text.
package {
    import vantel.desktop.Clipboard;
    import vantel.desktop.ClipboardFormats;
    import vantel.desktop.JSClipboard;
    import vantel.desktop.NativeDragActions;
    import vantel.desktop.NativeDragOptions;
    import vantel.display.Sprite;
    import vantel.filesystem.File;

    public class Main extends Sprite {
        public function Main() {
            trace("drag options " + new NativeDragOptions() + ", actions " +
                  [NativeDragActions.COPY, NativeDragActions.MOVE, NativeDragActions.LINK,
                   NativeDragActions.NONE].join("|"));
            var view: JSClipboard = new JSClipboard(true, false);
            trace("not for dragging: dropEffect " + view.dropEffect + ", effectAllowed " + view.effectAllowed +
                  ", a clipboard " + (view.clipboard is Clipboard));
            view.dropEffect = "copy";
            trace("dropEffect set outside a drag " + view.dropEffect);

            var drag: JSClipboard = new JSClipboard(true, true);
            trace("drag: dropEffect " + drag.dropEffect + ", effectAllowed " + drag.effectAllowed);
            drag.effectAllowed = "copyLink";
            trace("copyLink: " + drag.dragOptions + " -> " + drag.effectAllowed);
            drag.effectAllowed = "everything";
            drag.dropEffect = "copyMove";
            trace("unknown names ignored: " + drag.effectAllowed + ", dropEffect " + drag.dropEffect);
            drag.dropEffect = "link";
            trace("dropEffect link " + drag.dropEffect);
            var fixed: JSClipboard = new JSClipboard(false, true);
            fixed.effectAllowed = "none";
            trace("not writable: effectAllowed " + fixed.effectAllowed + ", setData " +
                  fixed.setData("text/plain", "x"));

            for each (var list: String in ["# a comment\nhttp://a.example/", "http://a.example/x\r\nhttp://b.example/y",
                                           "# a comment.\nhttp://a.example/"])
                trace("uri list " + escape(list) + ": " + JSClipboard.urisFromURIList(list).length + " URIs, setData " +
                      view.setData("text/uri-list", list));
            attempt("text of a number", function (): * { return view.setData("text/plain", 42); });
            attempt("bitmap of a string", function (): * {
                return view.setData("image/x-vnd.corvane.nimbra.bitmap", "x");
            });
            var two: Object = {length: 2};
            two[0] = File.applicationStorageDirectory.resolvePath("a");
            two[1] = File.applicationStorageDirectory.resolvePath("b");
            attempt("array-like list of two files", function (): * {
                return view.setData("application/x-vnd.corvane.nimbra.file-list", two);
            });
            attempt("list with a string", function (): * {
                return view.setData("application/x-vnd.corvane.nimbra.file-list", [two[0], "c"]);
            });
            attempt("list of nothing", function (): * {
                return view.setData("application/x-vnd.corvane.nimbra.file-list", 5);
            });
            attempt("uri list of a number", function (): * { return view.setData("text/uri-list", 7); });

            // A view that may not write still clears, as the clipboard's own
            // check allows: a cleared clipboard holds empty text.
            var readOnly: JSClipboard = new JSClipboard(false, false);
            readOnly.clearData("text/plain");
            readOnly.clearAllData();
            trace("not writable: cleared, types " + readOnly.types.length);
        }

        private static function attempt(what: String, body: Function): void {
            try {
                trace(what + ": " + body());
            } catch (e: Error) {
                trace(what + ": " + e.name + " " + e.errorID + " " + e.message);
            }
        }
    }
}
