// The device turned by events lines under the device shell: the stage's
// deviceOrientation follows each turn from the stand-in's first one (turned
// left); face up reads "default" as portrait does. The stand-in's device is
// a tablet held in landscape, so the stage starts rotated right; content
// that does not auto-orient keeps its orientation and size as the device
// turns.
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
