// The general clipboard of a run without the device shell keeps text as
// the shell's does: what setData answers true for reads back, and a later
// text takes its place.
package {
    import vantel.desktop.Clipboard;
    import vantel.desktop.ClipboardFormats;
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            var board:Clipboard = Clipboard.generalClipboard;
            trace("setData " + board.setData(ClipboardFormats.TEXT_FORMAT, "kept text"));
            trace("hasFormat " + board.hasFormat(ClipboardFormats.TEXT_FORMAT) + ", getData " +
                  board.getData(ClipboardFormats.TEXT_FORMAT));
            board.setData(ClipboardFormats.TEXT_FORMAT, "other text");
            trace("replaced: getData " + board.getData(ClipboardFormats.TEXT_FORMAT));
        }
    }
}
