// MouseCursorData keeps its hot spot as two numbers (a new Point on each
// read, null refused with TypeError 2007) and stores its frames as given;
// the application's copy command, with no active window, answers false.
package {
    import vantel.display.*;
    import vantel.ui.*;
    import vantel.geom.*;
    import vantel.desktop.*;

    public class Main extends Sprite {
        public function Main() {
            var cursor: MouseCursorData = new MouseCursorData();
            cursor.hotSpot = new Point(3, 4);
            trace("hotSpot:", cursor.hotSpot, cursor.hotSpot != cursor.hotSpot);
            try {
                cursor.hotSpot = null;
            } catch (e: TypeError) {
                trace("null hotSpot:", e is TypeError, e.errorID);
            }
            trace("kept:", cursor.hotSpot);
            cursor.data = null;
            trace("data:", cursor.data);
            trace("copy without a window:", NativeApplication.nativeApplication.copy());
        }
    }
}
