// The device turned by events lines under the device shell: the stage's
// deviceOrientation follows each turn from the stand-in's first one (turned
// left); face up reads "default" as portrait does. The shell's window has
// no controller that would turn its interface, so the stage keeps its
// orientation ("unknown") and size.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var last: String;
        private var frame: int = 0;

        public function Main() {
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                frame++;
                if (stage.deviceOrientation == last) return;
                last = stage.deviceOrientation;
                trace("frame " + frame + ": device " + last + ", stage " + stage.orientation + " " +
                      stage.stageWidth + "x" + stage.stageHeight);
            });
        }
    }
}
