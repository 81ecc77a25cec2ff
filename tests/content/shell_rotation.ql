// Auto-orienting content under the device shell (a phone held upright)
// turns the stage itself and follows the device. Its
// setOrientation("rotatedRight") turns the interface a quarter: the stage's
// size swaps on the way ("resize") and "orientationChange" from "default"
// to "rotatedRight" follows once the rotation has ended (its 0.3 s). The
// device's turns are the platform's rotations: "orientationChanging"
// first (its answer does not stop them at this API level), then the
// stage's new size on a quarter turn and "orientationChange". The
// accelerometer's readings follow the stage's frame: (1, 2, 3) reads
// (2, -1, -3) rotated right, (-1, -2, -3) upright. The frames counted are
// the "enterFrame" events.
package {
    import vantel.display.Sprite;
    import vantel.display.StageAlign;
    import vantel.display.StageOrientation;
    import vantel.display.StageScaleMode;
    import vantel.events.Event;
    import vantel.events.AccelerometerEvent;
    import vantel.events.StageOrientationEvent;
    import vantel.sensors.Accelerometer;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var motion: Accelerometer = new Accelerometer();

        public function Main() {
            addEventListener(Event.ADDED_TO_STAGE, function (e: Event): void {
                stage.scaleMode = StageScaleMode.NO_SCALE;
                stage.align = StageAlign.TOP_LEFT;
                stage.autoOrients = true;
                trace("autoOrients " + stage.autoOrients + ", " + stage.orientation + " " + size());
                stage.addEventListener(Event.RESIZE, function (e: Event): void {
                    trace("frame " + frame + ": resize " + size());
                });
                for each (var type: String in [StageOrientationEvent.ORIENTATION_CHANGING,
                                                StageOrientationEvent.ORIENTATION_CHANGE])
                    stage.addEventListener(type, function (o: StageOrientationEvent): void {
                        trace("frame " + frame + ": " + o.type + " " + o.beforeOrientation + " > " +
                              o.afterOrientation + (o.cancelable ? " (cancelable)" : "") + ", stage " +
                              stage.orientation + " " + size());
                    });
            });
            motion.setRequestedUpdateInterval(20);
            motion.addEventListener(AccelerometerEvent.UPDATE, function (a: AccelerometerEvent): void {
                trace("frame " + frame + ": acceleration " + a.accelerationX + " " + a.accelerationY + " " +
                      a.accelerationZ + ", stage " + stage.orientation);
            });
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                frame++;
                if (frame == 2) {
                    stage.setOrientation(StageOrientation.ROTATED_RIGHT);
                    trace("frame 2: asked for rotatedRight, stage " + stage.orientation + " " + size());
                }
            });
        }

        private function size(): String {
            return stage.stageWidth + "x" + stage.stageHeight;
        }
    }
}
