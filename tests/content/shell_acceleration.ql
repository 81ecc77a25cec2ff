// Readings of the device's accelerometer under the shell reach an
// Accelerometer's "update" listener in the frame of their line, the signs
// turned for the default orientation; an object asking for updates faster
// than readings arrive gets one event per reading.
package {
    import vantel.display.Sprite;
    import vantel.events.AccelerometerEvent;
    import vantel.events.Event;
    import vantel.sensors.Accelerometer;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var motion: Accelerometer = new Accelerometer();

        public function Main() {
            motion.setRequestedUpdateInterval(20);
            motion.addEventListener(AccelerometerEvent.UPDATE, function (e: AccelerometerEvent): void {
                trace("frame " + frame + ": " + e.accelerationX + " " + e.accelerationY + " " + e.accelerationZ);
            });
            addEventListener(Event.ENTER_FRAME, function (e: Event): void { frame++; });
        }
    }
}
