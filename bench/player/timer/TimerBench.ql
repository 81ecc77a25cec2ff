package {
    import vantel.events.Event;
    import vantel.events.TimerEvent;
    import vantel.utils.Timer;

    // The timers of the timer benchmark, started and held here.
    public class TimerBench {
        public static var timers: Array = [];
        public static var heard: int = 0;

        private static function hear(e: Event): void {
            heard++;
        }

        // count running timers of delay ms, each with an empty "timer"
        // listener when listening.
        public static function start(count: int, delay: Number, listening: Boolean): void {
            for (var i: int = 0; i < count; i++) {
                var t: Timer = new Timer(delay);
                if (listening) t.addEventListener(TimerEvent.TIMER, hear);
                t.start();
                timers.push(t);
            }
        }

        public static function stopAll(): void {
            for (var i: int = 0; i < timers.length; i++) timers[i].stop();
            timers = [];
        }
    }
}
