// Selects the first word of the root timeline's static text through the
// text snapshot, in red 0x12, green 0x34, blue 0x56.
package {
    import vantel.display.MovieClip;
    import vantel.text.TextSnapshot;

    public class Main extends MovieClip {
        public function Main() {
            stop();
            var s: TextSnapshot = textSnapshot;
            s.setSelectColor(0x123456);
            s.setSelected(0, 5, true);
            trace("selected '" + s.getSelectedText() + "'");
        }
    }
}
