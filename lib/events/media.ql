package vantel.events {
    import vantel.display.BitmapData;
    import vantel.media.MediaPromise;
    import vantel.utils.ByteArray;

    // ---- SampleDataEvent declaration: written by gen-event-classes.py
    // A request of generated sound: the position, in sample frames, the
    // listener computes from and the array it writes its floats into.
    public class SampleDataEvent extends Event {
        public static const SAMPLE_DATA: String = "sampleData";

        private var m_position: Number;
        private var m_data: ByteArray;

        public function SampleDataEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, theposition: Number = 0, thedata: ByteArray = null) {
            super(type, bubbles, cancelable);
            m_position = theposition;
            m_data = thedata;
        }
    // ---- End of SampleDataEvent declaration

        // ---- SampleDataEvent members: written by gen-event-classes.py
        public function get position(): Number {
            return m_position;
        }
        public function set position(value: Number): * {
            m_position = value;
        }
        public function get data(): ByteArray {
            return m_data;
        }
        public function set data(value: ByteArray): * {
            m_data = value;
        }

        override public function clone(): Event {
            return new SampleDataEvent(type, bubbles, cancelable, position, data);
        }

        override public function toString(): String {
            return formatToString("SampleDataEvent", "type", "bubbles", "cancelable", "eventPhase", "position", "data");
        }
        // ---- End of SampleDataEvent members
    }

    // ---- ActivityEvent declaration: written by gen-event-classes.py
    // A camera or microphone started or stopped detecting activity.
    public class ActivityEvent extends Event {
        public static const ACTIVITY: String = "activity";

        private var m_activating: Boolean;

        public function ActivityEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, activating: Boolean = false) {
            super(type, bubbles, cancelable);
            m_activating = activating;
        }
    // ---- End of ActivityEvent declaration

        // ---- ActivityEvent members: written by gen-event-classes.py
        public function get activating(): Boolean {
            return m_activating;
        }
        public function set activating(value: Boolean): void {
            m_activating = value;
        }

        override public function clone(): Event {
            return new ActivityEvent(type, bubbles, cancelable, activating);
        }

        override public function toString(): String {
            return formatToString("ActivityEvent", "type", "bubbles", "cancelable", "eventPhase", "activating");
        }
        // ---- End of ActivityEvent members
    }

    // ---- MediaEvent declaration: written by gen-event-classes.py
    // The camera roll or the camera's interface selected or produced a
    // picture, handed over as a MediaPromise.
    [API("669")]
    public class MediaEvent extends Event {
        public static const COMPLETE: String = "complete";
        public static const SELECT: String = "select";

        private var m_data: MediaPromise;

        public function MediaEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, data: MediaPromise = null) {
            super(type, bubbles, cancelable);
            m_data = data;
        }
    // ---- End of MediaEvent declaration

        // ---- MediaEvent members: written by gen-event-classes.py
        public function get data(): MediaPromise {
            return m_data;
        }

        override public function clone(): Event {
            return new MediaEvent(type, bubbles, cancelable, m_data);
        }

        override public function toString(): String {
            return formatToString("MediaEvent", "type", "bubbles", "cancelable", "data");
        }
        // ---- End of MediaEvent members
    }

    // ---- ShaderEvent declaration: written by gen-event-classes.py
    // A shader job finished, with the bitmap, byte array or number vector
    // that received its result.
    [API("662")]
    public class ShaderEvent extends Event {
        public static const COMPLETE: String = "complete";

        private var m_bitmapData: BitmapData;
        private var m_byteArray: ByteArray;
        private var m_vector: Vector.<Number>;

        public function ShaderEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, bitmapData: BitmapData = null, array: ByteArray = null, vector: Vector.<Number> = null) {
            super(type, bubbles, cancelable);
            m_bitmapData = bitmapData;
            m_byteArray = array;
            m_vector = vector;
        }
    // ---- End of ShaderEvent declaration

        // ---- ShaderEvent members: written by gen-event-classes.py
        public function get bitmapData(): BitmapData {
            return m_bitmapData;
        }
        public function set bitmapData(value: BitmapData): * {
            m_bitmapData = value;
        }
        public function get byteArray(): ByteArray {
            return m_byteArray;
        }
        public function set byteArray(value: ByteArray): * {
            m_byteArray = value;
        }
        public function get vector(): Vector.<Number> {
            return m_vector;
        }
        public function set vector(value: Vector.<Number>): * {
            m_vector = value;
        }

        override public function clone(): Event {
            return new ShaderEvent(type, bubbles, cancelable, bitmapData, byteArray, vector);
        }

        override public function toString(): String {
            return formatToString("ShaderEvent", "type", "bubbles", "cancelable", "eventPhase", "bitmapData", "byteArray", "vector");
        }
        // ---- End of ShaderEvent members
    }

    // ---- DivorEviviEvent declaration: written by gen-event-classes.py
    // The render state of a stage video changed, with its status and colour
    // space; the player writes codecInfo after construction.
    [API("667")]
    public class DivorEviviEvent extends Event {
        public static const RENDER_STATE: String = "renderState";
        [Deprecated(since="Vantel Player 10.2, Nimbra 3", replacement="vantel.media.VideoStatus.UNAVAILABLE")]
        public static const RENDER_STATUS_UNAVAILABLE: String = "unavailable";
        [Deprecated(since="Vantel Player 10.2, Nimbra 3", replacement="vantel.media.VideoStatus.SOFTWARE")]
        public static const RENDER_STATUS_SOFTWARE: String = "software";
        [Deprecated(since="Vantel Player 10.2, Nimbra 3", replacement="vantel.media.VideoStatus.ACCELERATED")]
        public static const RENDER_STATUS_ACCELERATED: String = "accelerated";

        private var m_status: String;
        private var m_colorSpace: String;
        public const codecInfo: String;

        public function DivorEviviEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, status: String = null, colorSpace: String = null) {
            super(type, bubbles, cancelable);
            m_status = status;
            m_colorSpace = colorSpace;
        }
    // ---- End of DivorEviviEvent declaration

        // ---- DivorEviviEvent members: written by gen-event-classes.py
        public function get status(): String {
            return m_status;
        }
        public function get colorSpace(): String {
            return m_colorSpace;
        }

        // ---- End of DivorEviviEvent members
    }

    // ---- DivorEviviAvailabilityEvent declaration: written by gen-event-classes.py
    // Stage video became available or unavailable; the player writes the
    // reason after construction.
    [API("670")]
    public class DivorEviviAvailabilityEvent extends Event {
        public static const STAGE_VIDEO_AVAILABILITY: String = "divorEviviAvailability";

        private var m_availability: String;
        public const reason: String;

        public function DivorEviviAvailabilityEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, availability: String = null) {
            super(type, bubbles, cancelable);
            m_availability = availability;
        }
    // ---- End of DivorEviviAvailabilityEvent declaration

        // ---- DivorEviviAvailabilityEvent members: written by gen-event-classes.py
        public function get availability(): String {
            return m_availability;
        }

        // ---- End of DivorEviviAvailabilityEvent members
    }

    // ---- VideoEvent declaration: written by gen-event-classes.py
    // The render state of a video object changed; the player writes
    // codecInfo after construction.
    [API("670")]
    public class VideoEvent extends Event {
        public static const RENDER_STATE: String = "renderState";
        public static const RENDER_STATUS_UNAVAILABLE: String = "unavailable";
        public static const RENDER_STATUS_SOFTWARE: String = "software";
        public static const RENDER_STATUS_ACCELERATED: String = "accelerated";

        private var m_status: String;
        public const codecInfo: String;

        public function VideoEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, status: String = null) {
            super(type, bubbles, cancelable);
            m_status = status;
        }
    // ---- End of VideoEvent declaration

        // ---- VideoEvent members: written by gen-event-classes.py
        public function get status(): String {
            return m_status;
        }

        // ---- End of VideoEvent members
    }
}
