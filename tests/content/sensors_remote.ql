// Sensors belong to application content: remote content that makes one is
// refused before the object exists.
package {
    import vantel.display.Sprite;
    import vantel.sensors.Accelerometer;
    import vantel.sensors.Geolocation;

    public class Main extends Sprite {
        public function Main() {
            try {
                new Accelerometer();
                trace("an accelerometer");
            } catch (e: SecurityError) {
                trace("Accelerometer: " + e.errorID + " " + e.message);
            }
            try {
                new Geolocation();
                trace("a location sensor");
            } catch (e: SecurityError) {
                trace("Geolocation: " + e.errorID + " " + e.message);
            }
            trace("supported " + Accelerometer.isSupported + " " + Geolocation.isSupported);
        }
    }
}
