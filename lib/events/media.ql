package vantel.events {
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
            return new SampleDataEvent(type, bubbles, cancelable, m_position, m_data);
        }

        override public function toString(): String {
            return formatToString("SampleDataEvent", "type", "bubbles", "cancelable", "eventPhase", "position", "data");
        }
        // ---- End of SampleDataEvent members
    }
}
