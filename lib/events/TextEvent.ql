package vantel.events {
    // Text a user typed or the target of an activated link; the player may
    // attach the key record that produced the text (TextEventObject).
    [native(cls="TextEventClass", instance="TextEventObject", gc="exact", methods="auto")]
    public class TextEvent extends Event {
        public static const LINK: String = "link";
        public static const TEXT_INPUT: String = "textInput";

        private var m_text: String;

        public function TextEvent(type: String, bubbles: Boolean = false, cancelable: Boolean = false, text: String = "") {
            super(type, bubbles, cancelable);
            m_text = text;
        }

        public function get text(): String {
            return m_text;
        }
        public function set text(value: String): void {
            m_text = value;
        }

        override public function clone(): Event {
            var copy: TextEvent = new TextEvent(type, bubbles, cancelable, m_text);
            copy.copyNativeData(this);
            return copy;
        }

        override public function toString(): String {
            return formatToString("TextEvent", "type", "bubbles", "cancelable", "eventPhase", "text");
        }

        private native function copyNativeData(other: TextEvent): void;
    }
}
