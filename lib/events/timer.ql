package vantel.events {
    import vantel.ui.GameInputDevice;

    // ---- TimerEvent declaration: written by gen-event-classes.py
    // A tick ("timer") or the completion ("timerComplete") of a Timer.
    [native(cls="TimerEventClass", instance="TimerEventObject", gc="exact", methods="auto")]
    public class TimerEvent extends Event {
        public static const TIMER: String = "timer";
        public static const TIMER_COMPLETE: String = "timerComplete";

        public function TimerEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false) {
            super(type, bubbles, cancelable);
        }
    // ---- End of TimerEvent declaration

        // ---- TimerEvent members: written by gen-event-classes.py
        override public function clone(): Event {
            return new TimerEvent(type, bubbles, cancelable);
        }

        override public function toString(): String {
            return formatToString("TimerEvent", "type", "bubbles", "cancelable", "eventPhase");
        }
        // ---- End of TimerEvent members

        // Asks the player to draw once this event's dispatch is over.
        public native function updateAfterEvent(): void;
    }

    // ---- AccelerometerEvent declaration: written by gen-event-classes.py
    // One accelerometer sample: its time stamp (getTimer's clock) and the
    // acceleration along the three axes, as the source delivered them.
    [API("667")]
    public class AccelerometerEvent extends Event {
        public static const UPDATE: String = "update";

        private var m_accelerationX: Number;
        private var m_accelerationY: Number;
        private var m_accelerationZ: Number;
        private var m_timestamp: Number;

        public function AccelerometerEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, timestamp: Number = 0, accelerationX: Number = 0, accelerationY: Number = 0, accelerationZ: Number = 0) {
            super(type, bubbles, cancelable);
            m_timestamp = timestamp;
            m_accelerationX = accelerationX;
            m_accelerationY = accelerationY;
            m_accelerationZ = accelerationZ;
        }
    // ---- End of AccelerometerEvent declaration

        // ---- AccelerometerEvent members: written by gen-event-classes.py
        public function get timestamp(): Number {
            return m_timestamp;
        }
        public function set timestamp(value: Number): void {
            m_timestamp = value;
        }
        public function get accelerationX(): Number {
            return m_accelerationX;
        }
        public function set accelerationX(value: Number): void {
            m_accelerationX = value;
        }
        public function get accelerationY(): Number {
            return m_accelerationY;
        }
        public function set accelerationY(value: Number): void {
            m_accelerationY = value;
        }
        public function get accelerationZ(): Number {
            return m_accelerationZ;
        }
        public function set accelerationZ(value: Number): void {
            m_accelerationZ = value;
        }

        override public function clone(): Event {
            return new AccelerometerEvent(type, bubbles, cancelable, m_timestamp, m_accelerationX, m_accelerationY, m_accelerationZ);
        }

        override public function toString(): String {
            return formatToString("AccelerometerEvent", "type", "bubbles", "cancelable", "timestamp", "accelerationX", "accelerationY", "accelerationZ");
        }
        // ---- End of AccelerometerEvent members
    }

    // ---- GeolocationEvent declaration: written by gen-event-classes.py
    // One location fix: position, accuracies, speed, heading and its time
    // stamp, as the source delivered them.
    [API("668")]
    public class GeolocationEvent extends Event {
        public static const UPDATE: String = "update";

        private var m_latitude: Number;
        private var m_longitude: Number;
        private var m_altitude: Number;
        private var m_horizontalAccuracy: Number;
        private var m_verticalAccuracy: Number;
        private var m_speed: Number;
        private var m_heading: Number;
        private var m_timestamp: Number;

        public function GeolocationEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, latitude: Number = 0, longitude: Number = 0, altitude: Number = 0, horizontalAccuracy: Number = 0, verticalAccuracy: Number = 0, speed: Number = 0, heading: Number = 0, timestamp: Number = 0) {
            super(type, bubbles, cancelable);
            m_latitude = latitude;
            m_longitude = longitude;
            m_altitude = altitude;
            m_horizontalAccuracy = horizontalAccuracy;
            m_verticalAccuracy = verticalAccuracy;
            m_speed = speed;
            m_heading = heading;
            m_timestamp = timestamp;
        }
    // ---- End of GeolocationEvent declaration

        // ---- GeolocationEvent members: written by gen-event-classes.py
        public function get latitude(): Number {
            return m_latitude;
        }
        public function set latitude(value: Number): void {
            m_latitude = value;
        }
        public function get longitude(): Number {
            return m_longitude;
        }
        public function set longitude(value: Number): void {
            m_longitude = value;
        }
        public function get altitude(): Number {
            return m_altitude;
        }
        public function set altitude(value: Number): void {
            m_altitude = value;
        }
        public function get horizontalAccuracy(): Number {
            return m_horizontalAccuracy;
        }
        public function set horizontalAccuracy(value: Number): void {
            m_horizontalAccuracy = value;
        }
        public function get verticalAccuracy(): Number {
            return m_verticalAccuracy;
        }
        public function set verticalAccuracy(value: Number): void {
            m_verticalAccuracy = value;
        }
        public function get speed(): Number {
            return m_speed;
        }
        public function set speed(value: Number): void {
            m_speed = value;
        }
        public function get heading(): Number {
            return m_heading;
        }
        public function set heading(value: Number): void {
            m_heading = value;
        }
        public function get timestamp(): Number {
            return m_timestamp;
        }
        public function set timestamp(value: Number): void {
            m_timestamp = value;
        }

        override public function clone(): Event {
            return new GeolocationEvent(type, bubbles, cancelable, m_latitude, m_longitude, m_altitude, m_horizontalAccuracy, m_verticalAccuracy, m_speed, m_heading, m_timestamp);
        }

        override public function toString(): String {
            return formatToString("GeolocationEvent", "type", "bubbles", "cancelable", "latitude", "longitude", "altitude", "horizontalAccuracy", "verticalAccuracy", "speed", "heading", "timestamp");
        }
        // ---- End of GeolocationEvent members
    }

    // ---- StageOrientationEvent declaration: written by gen-event-classes.py
    // The stage's orientation is about to change (cancelable) or has
    // changed, with the orientation names before and after.
    [Version("nimbra2.0")]
    public class StageOrientationEvent extends Event {
        public static const ORIENTATION_CHANGING: String = "orientationChanging";
        public static const ORIENTATION_CHANGE: String = "orientationChange";

        private var m_beforeOrientation: String;
        private var m_afterOrientation: String;

        public function StageOrientationEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, beforeOrientation: String = null, afterOrientation: String = null) {
            super(type, bubbles, cancelable);
            m_beforeOrientation = beforeOrientation;
            m_afterOrientation = afterOrientation;
        }
    // ---- End of StageOrientationEvent declaration

        // ---- StageOrientationEvent members: written by gen-event-classes.py
        public function get beforeOrientation(): String {
            return m_beforeOrientation;
        }
        public function get afterOrientation(): String {
            return m_afterOrientation;
        }

        override public function clone(): Event {
            return new StageOrientationEvent(type, bubbles, cancelable, m_beforeOrientation, m_afterOrientation);
        }

        override public function toString(): String {
            return formatToString("StageOrientationEvent", "type", "bubbles", "cancelable", "beforeOrientation", "afterOrientation");
        }
        // ---- End of StageOrientationEvent members
    }

    // ---- ThrottleEvent declaration: written by gen-event-classes.py
    // The player's frame pacing changed (throttled, paused, resumed; the
    // names are ThrottleType's) with the new target frame rate.
    [native(cls="ThrottleEventClass", instance="ThrottleEventObject", gc="exact", methods="auto")]
    [API("676")]
    public class ThrottleEvent extends Event {
        public static const THROTTLE: String = "throttle";

        private var m_targetFrameRate: Number;
        private var m_state: String;

        public function ThrottleEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, state: String = null, targetFrameRate: Number = 0) {
            super(type, bubbles, cancelable);
            m_state = state;
            m_targetFrameRate = targetFrameRate;
        }
    // ---- End of ThrottleEvent declaration

        // ---- ThrottleEvent members: written by gen-event-classes.py
        public function get state(): String {
            return m_state;
        }
        public function get targetFrameRate(): Number {
            return m_targetFrameRate;
        }

        override public function clone(): Event {
            return new ThrottleEvent(type, bubbles, cancelable, m_state, m_targetFrameRate);
        }

        override public function toString(): String {
            return formatToString("ThrottleEvent", "type", "bubbles", "cancelable", "eventPhase", "state", "targetFrameRate");
        }
        // ---- End of ThrottleEvent members
    }

    // ---- ThrottleType declaration: written by gen-event-classes.py
    // The states a ThrottleEvent carries.
    [API("676")]
    public final class ThrottleType {
        public static const THROTTLE: String = "throttle";
        public static const PAUSE: String = "pause";
        public static const RESUME: String = "resume";

        public function ThrottleType() {
            super();
        }
    // ---- End of ThrottleType declaration

        // ---- ThrottleType members: written by gen-event-classes.py
        // ---- End of ThrottleType members
    }

    // ---- GameInputEvent declaration: written by gen-event-classes.py
    // A game input device was added, removed or became unusable.
    [API("688")]
    public final class GameInputEvent extends Event {
        public static const DEVICE_ADDED: String = "deviceAdded";
        public static const DEVICE_REMOVED: String = "deviceRemoved";
        public static const DEVICE_UNUSABLE: String = "deviceUnusable";

        private var _device: GameInputDevice;

        public function GameInputEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, device: GameInputDevice = null) {
            super(type, bubbles, cancelable);
            _device = device;
        }
    // ---- End of GameInputEvent declaration

        // ---- GameInputEvent members: written by gen-event-classes.py
        public function get device(): GameInputDevice {
            return _device;
        }

        // ---- End of GameInputEvent members
    }

    // ---- RemoteNotificationEvent declaration: written by gen-event-classes.py
    // A remote notification's payload, or the notification service's
    // device token.
    [API("683")]
    public final class RemoteNotificationEvent extends Event {
        public static const NOTIFICATION: String = "notification";
        public static const TOKEN: String = "token";

        private var m_data: Object;
        private var m_tokenId: String;

        public function RemoteNotificationEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, data: Object = null, tokenId: String = null) {
            super(type, bubbles, cancelable);
            m_data = data;
            m_tokenId = tokenId;
        }
    // ---- End of RemoteNotificationEvent declaration

        // ---- RemoteNotificationEvent members: written by gen-event-classes.py
        public function get data(): Object {
            return m_data;
        }
        public function get tokenId(): String {
            return m_tokenId;
        }

        // ---- End of RemoteNotificationEvent members
    }
}
