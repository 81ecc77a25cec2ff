// Under the shell the device's sensors are the shell's sources: both are
// supported, an object with a listener starts its device, a negative
// interval is refused; no sample is injected, so no update follows.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.sensors.Accelerometer;
    import vantel.sensors.Geolocation;

    public class Main extends Sprite {
        public function Main() {
            var motion: Accelerometer = new Accelerometer();
            var place: Geolocation = new Geolocation();
            trace("supported " + Accelerometer.isSupported + " " + Geolocation.isSupported);
            motion.setRequestedUpdateInterval(7.9);
            try {
                place.setRequestedUpdateInterval(-1);
            } catch (e: ArgumentError) {
                trace(e.errorID + " " + e.message);
            }
            motion.addEventListener("update", heard);
            motion.addEventListener("status", heard);
            place.addEventListener("update", heard);
            place.addEventListener("status", heard);
            trace("muted " + motion.muted + " " + place.muted);
        }

        private function heard(e: Event): void {
            trace(e.type + " " + e);
        }
    }
}
