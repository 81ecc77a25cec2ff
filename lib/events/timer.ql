package vantel.events {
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
}
