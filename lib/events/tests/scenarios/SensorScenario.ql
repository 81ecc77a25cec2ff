package {
    import vantel.events.AccelerometerEvent;
    import vantel.events.Event;
    import vantel.events.GeolocationEvent;
    import vantel.events.StatusEvent;
    import vantel.sensors.Accelerometer;
    import vantel.sensors.Geolocation;

    // Sensor objects the test feeds through the device's sources: each
    // event heard is traced with the pass it came in.
    public class SensorScenario {
        public static var pass: int = 0;
        public static var motion: Accelerometer;
        public static var place: Geolocation;
        private static var firstStamp: Number = NaN;

        public static function nextPass(): void {
            pass++;
        }

        private static function heard(e: Event): void {
            var a: AccelerometerEvent = e as AccelerometerEvent;
            var g: GeolocationEvent = e as GeolocationEvent;
            var s: StatusEvent = e as StatusEvent;
            if (a) {
                if (isNaN(firstStamp)) firstStamp = a.timestamp;
                trace(pass + " update +" + (a.timestamp - firstStamp) + " " + a.accelerationX + " " +
                      a.accelerationY + " " + a.accelerationZ);
            } else if (g) {
                // The first fix is stamped with the getTimer value of its delivery.
                trace(pass + " " + g.toString().replace(/timestamp=\d+/, "timestamp=getTimer"));
            } else if (s) {
                trace(pass + " " + s.code + " " + s.level + " muted " + Object(e.target).muted);
            }
        }

        // An accelerometer without listeners, returned for the test to read.
        public static function plain(): Accelerometer {
            motion = new Accelerometer();
            return motion;
        }

        public static function request(interval: Number): void {
            motion.setRequestedUpdateInterval(interval);
        }

        public static function negative(): void {
            try {
                motion.setRequestedUpdateInterval(-1);
            } catch (e: ArgumentError) {
                trace(e.errorID + " " + e.message);
            }
        }

        public static function mutedWithoutListeners(): Boolean {
            return new Accelerometer().muted;
        }

        public static function updates(): Accelerometer {
            motion = new Accelerometer();
            motion.setRequestedUpdateInterval(100);
            motion.addEventListener(AccelerometerEvent.UPDATE, heard);
            motion.addEventListener(StatusEvent.STATUS, heard);
            return motion;
        }

        public static function statusOnly(): Accelerometer {
            motion = new Accelerometer();
            motion.setRequestedUpdateInterval(15);
            motion.addEventListener(StatusEvent.STATUS, heard);
            return motion;
        }

        public static function stopUpdates(): void {
            motion.removeEventListener(AccelerometerEvent.UPDATE, heard);
        }

        public static function location(): Geolocation {
            place = new Geolocation();
            place.setRequestedUpdateInterval(15);
            place.addEventListener(GeolocationEvent.UPDATE, heard);
            return place;
        }
    }
}
