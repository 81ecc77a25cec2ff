// Readings of the device's accelerometer under the shell reach an
// Accelerometer's "update" listener in the frame of their line, turned into
// the stage's frame: the stand-in's device is a tablet held in landscape,
// so the stage is rotated right and (x, y, z) reads (y, -x, -z); the first
// update's timestamp is the
// content's getTimer (its toplevel starts later than the process's clock),
// a later one 200 ms on; an object asking for updates faster than readings
// arrive gets one event per reading.
package {
    import vantel.display.Sprite;
    import vantel.events.AccelerometerEvent;
    import vantel.events.Event;
    import vantel.sensors.Accelerometer;
    import vantel.utils.getTimer;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var motion: Accelerometer = new Accelerometer();
        private var first: Number = NaN;

        public function Main() {
            motion.setRequestedUpdateInterval(20);
            motion.addEventListener(AccelerometerEvent.UPDATE, function (e: AccelerometerEvent): void {
                if (isNaN(first)) {
                    first = e.timestamp;
                    trace("first timestamp is getTimer " + (e.timestamp == getTimer()));
                } else {
                    trace("timestamp " + Math.round(e.timestamp - first) + " ms after the first");
                }
                trace("frame " + frame + ": " + e.accelerationX + " " + e.accelerationY + " " + e.accelerationZ);
            });
            addEventListener(Event.ENTER_FRAME, function (e: Event): void { frame++; });
        }
    }
}
