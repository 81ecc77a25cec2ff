package vantel.sensors {
    import vantel.events.EventDispatcher;

    // The device's location: "update" listeners receive GeolocationEvents at
    // the requested pace, "status" listeners a StatusEvent when the sensor
    // is muted or unmuted. Everything but the constructor is native.
    [native(cls="GeolocationClass", instance="GeolocationObject", gc="exact", methods="auto")]
    [Event(name="status", type="vantel.events.StatusEvent")]
    [Event(name="update", type="vantel.events.GeolocationEvent")]
    [API("668")]
    public class Geolocation extends EventDispatcher {
        public function Geolocation() {
            super();
        }

        public static native function get isSupported(): Boolean;
        public native function setRequestedUpdateInterval(interval: Number): void;
        public native function get muted(): Boolean;
    }
}
