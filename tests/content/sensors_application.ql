// Application content on a machine without motion or location sensors:
// the objects exist, read as muted without any listener, accept update
// intervals, refuse a negative one, and never send an update.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.sensors.Accelerometer;
    import vantel.sensors.Geolocation;

    public class Main extends Sprite {
        public function Main() {
            var motion: Accelerometer = new Accelerometer();
            var place: Geolocation = new Geolocation();
            trace("supported " + Accelerometer.isSupported + " " + Geolocation.isSupported + ", muted " + motion.muted +
                  " " + place.muted);
            motion.setRequestedUpdateInterval(7.9);
            place.setRequestedUpdateInterval(NaN);
            try {
                place.setRequestedUpdateInterval(-1);
            } catch (e: ArgumentError) {
                trace(e.errorID + " " + e.message);
            }
            motion.addEventListener("update", heard);
            place.addEventListener("update", heard);
        }

        private function heard(e: Event): void {
            trace("update " + e);
        }
    }
}
