package vantel.utils {
    import vantel.events.EventDispatcher;
    import vantel.events.TimerEvent;

    // A repeating clock: every delay milliseconds a "timer" event, and
    // "timerComplete" once repeatCount ticks are counted (0: no limit). The
    // count, the limit and the delay live here; the interval record that
    // calls tick belongs to the native half (TimerObject).
    [native(cls="TimerClass", instance="TimerObject", gc="exact", methods="auto")]
    [Event(name="timerComplete", type="vantel.events.TimerEvent")]
    [Event(name="timer", type="vantel.events.TimerEvent")]
    public class Timer extends EventDispatcher {
        private var m_delay: Number;
        private var m_repeatCount: int;
        private var m_iteration: int;

        public function Timer(delay: Number, repeatCount: int = 0) {
            super();
            if (delay < 0 || !isFinite(delay))
                Error.throwError(RangeError, 2066);
            m_delay = delay;
            m_repeatCount = repeatCount;
        }

        public function get delay(): Number {
            return m_delay;
        }
        public function set delay(value: Number): void {
            if (value < 0 || !isFinite(value))
                Error.throwError(RangeError, 2066);
            m_delay = value;
            if (running) {
                stop();
                start();
            }
        }

        public function get repeatCount(): int {
            return m_repeatCount;
        }
        public function set repeatCount(value: int): void {
            m_repeatCount = value;
            if (running && m_repeatCount != 0 && m_iteration >= m_repeatCount)
                stop();
        }

        public function get currentCount(): int {
            return m_iteration;
        }

        public native function get running(): Boolean;

        public function start(): void {
            if (!running)
                _start(m_delay, tick);
        }

        public native function stop(): void;

        public function reset(): void {
            if (running)
                stop();
            m_iteration = 0;
        }

        // Called by the interval record each time the delay has elapsed.
        private function tick(): void {
            m_iteration++;
            _timerDispatch();
            if (m_repeatCount != 0 && m_iteration >= m_repeatCount) {
                stop();
                dispatchEvent(new TimerEvent(TimerEvent.TIMER_COMPLETE, false, false));
            }
        }

        private native function _start(delay: Number, closure: Function): void;
        private native function _timerDispatch(): void;
    }
}
