package vantel.sensors {
    import vantel.events.EventDispatcher;

    // The device's motion: "update" listeners receive AccelerometerEvents at
    // the requested pace, "status" listeners a StatusEvent when the sensor
    // is muted or unmuted. Everything but the constructor is native.
    [native(cls="AccelerometerClass", instance="AccelerometerObject", gc="exact", methods="auto")]
    [Event(name="status", type="vantel.events.StatusEvent")]
    [Event(name="update", type="vantel.events.AccelerometerEvent")]
    [Version("10.1")]
    public class Accelerometer extends EventDispatcher {
        public function Accelerometer() {
            super();
        }

        public static native function get isSupported(): Boolean;
        public native function setRequestedUpdateInterval(interval: Number): void;
        public native function get muted(): Boolean;
    }
}
