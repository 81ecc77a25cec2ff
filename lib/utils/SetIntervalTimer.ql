package vantel.utils {
    import vantel.events.Event;
    import vantel.events.TimerEvent;

    // The timer behind setInterval and setTimeout: it listens to its own
    // "timer" events and calls the function with the arguments given at
    // the start. Every timer is in the registry under its id less one
    // until it is cleared (or, for a timeout, has fired); ids are never
    // reused, since the registry's length never shrinks.
    internal final class SetIntervalTimer extends Timer {
        private static var intervals: Array = [];

        internal var id: uint;
        private var closure: Function;
        private var rest: Array;

        public function SetIntervalTimer(closure: Function, delay: Number, repeats: Boolean, rest: Array) {
            super(delay, repeats ? 0 : 1);
            this.closure = closure;
            this.rest = rest;
            addEventListener(TimerEvent.TIMER, onTimer, false, 0, false);
            start();
            id = intervals.length + 1;
            intervals.push(this);
        }

        private function onTimer(event: Event): void {
            // A timeout leaves the registry even when its function throws,
            // so that it can be collected.
            try {
                closure.apply(null, rest);
            } finally {
                if (repeatCount == 1 && intervals[id - 1] == this)
                    delete intervals[id - 1];
            }
        }

        internal static function clearInterval(id: uint): void {
            var index: uint = id - 1;
            var timer: SetIntervalTimer = intervals[index] as SetIntervalTimer;
            if (timer) {
                timer.stop();
                delete intervals[index];
            }
        }
    }

    public function setInterval(closure: Function, delay: Number, ...rest): uint {
        return new SetIntervalTimer(closure, delay, true, rest).id;
    }

    public function setTimeout(closure: Function, delay: Number, ...rest): uint {
        return new SetIntervalTimer(closure, delay, false, rest).id;
    }

    public function clearInterval(id: uint): void {
        SetIntervalTimer.clearInterval(id);
    }

    public function clearTimeout(id: uint): void {
        SetIntervalTimer.clearInterval(id);
    }
}
