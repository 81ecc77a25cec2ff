package {
    import vantel.events.Event;
    import vantel.events.TimerEvent;
    import vantel.utils.HookTimer;
    import vantel.utils.Timer;
    import vantel.utils.clearInterval;
    import vantel.utils.clearTimeout;
    import vantel.utils.setInterval;
    import vantel.utils.setTimeout;

    // Timers the C++ test starts, then drives with the frame passes of the
    // player's interval manager. Each traced line starts with the pass.
    public class TimerScenario {
        public static var pass: int = 0;
        public static var timer: Timer;

        public static function nextPass(): void {
            pass++;
        }

        private static function show(event: Event): void {
            var t: Timer = event.target as Timer;
            trace(pass + " " + event.type + " " + t.currentCount + " " + t.running);
        }

        // A running timer nobody listens to.
        public static function quiet(): void {
            pass = 0;
            timer = new Timer(100, 0);
            timer.start();
        }

        public static function count(): int {
            return timer.currentCount;
        }

        // A started timer, kept in timer, whose events are traced.
        private static function begin(delay: Number, repeatCount: int): Timer {
            pass = 0;
            timer = new Timer(delay, repeatCount);
            timer.addEventListener(TimerEvent.TIMER, show);
            timer.addEventListener(TimerEvent.TIMER_COMPLETE, show);
            timer.start();
            return timer;
        }

        public static function countThree(): void {
            begin(100, 3);
        }

        public static function negativeRepeat(): void {
            begin(100, -1);
        }

        public static function resetOnLast(): void {
            begin(100, 2).addEventListener(TimerEvent.TIMER, function (e: Event): void {
                if (timer.currentCount == 2) timer.reset();
            });
        }

        public static function stopOnLast(): void {
            begin(100, 2).addEventListener(TimerEvent.TIMER, function (e: Event): void {
                if (timer.currentCount == 2) timer.stop();
            });
        }

        // Restarted once after its completion: counts 3, then 4.
        public static function restartCompleted(): void {
            var again: Boolean = true;
            begin(100, 3).addEventListener(TimerEvent.TIMER_COMPLETE, function (e: Event): void {
                if (again) timer.start();
                again = false;
            });
        }

        public static function hooked(): void {
            pass = 0;
            timer = new HookTimer(100);
            timer.addEventListener(TimerEvent.TIMER, show);
            timer.start();
        }

        public static function unlimited(): void {
            begin(100, 0);
        }

        public static function stopTimer(): void {
            timer.stop();
        }

        public static function shrink(): void {
            timer.repeatCount = 2;
            trace(pass + " shrunk " + timer.currentCount + " " + timer.running);
        }

        public static function delayZero(): void {
            begin(0, 0);
        }

        public static function retime(): void {
            timer.delay = 100;
        }

        public static function startAgain(): void {
            timer.start();
        }

        public static function throwingListener(): void {
            begin(100, 2).addEventListener(TimerEvent.TIMER, function (e: Event): void {
                throw new Error("from a timer listener");
            });
        }

        // Bad delays leave the timer as it was.
        public static function badDelays(): void {
            var t: Timer = new Timer(5);
            for each (var bad: Number in [-1, NaN, Infinity]) {
                try {
                    new Timer(bad);
                    trace("constructed " + bad);
                } catch (e: RangeError) {
                    trace("new " + bad + ": " + e.errorID + " " + e.message);
                }
                try {
                    t.delay = bad;
                    trace("set " + bad);
                } catch (e: RangeError) {
                    trace("set " + bad + ": " + e.errorID + " delay " + t.delay);
                }
            }
            var e: TimerEvent = new TimerEvent(TimerEvent.TIMER);
            trace(e + " " + (TimerEvent.TIMER == "timer") + " " + TimerEvent.TIMER_COMPLETE);
            trace(e.clone() + " " + (e.clone() is TimerEvent));
        }

        // A stopped timer for the C++ test to start with a function of its own.
        public static function plain(): Timer {
            pass = 0;
            timer = new Timer(100, 0);
            return timer;
        }

        public static function throwerFunction(): Function {
            return thrower;
        }

        private static function thrower(): void {
            trace(pass + " tick");
            throw new Error("from a tick");
        }

        // A running timer nobody refers to.
        public static function dropped(): void {
            pass = 0;
            var t: Timer = new Timer(100, 0);
            t.addEventListener(TimerEvent.TIMER, show);
            t.start();
            timer = null;
        }

        // ---- setInterval and setTimeout

        private static function nothing(): void {
        }

        public static function timeoutIds(): void {
            pass = 0;
            var first: uint = setTimeout(nothing, 100);
            var second: uint = setTimeout(nothing, 100);
            clearTimeout(second);
            trace(first + " " + second + " " + setTimeout(nothing, 100));
        }

        public static function timeoutArguments(): void {
            pass = 0;
            setTimeout(function (...args): void {
                trace(pass + " called " + args.length + " " + args.join(",") + " " + (args[1] is int));
            }, 0, "a", 7);
        }

        public static function intervalClearedInside(): void {
            pass = 0;
            var calls: int = 0;
            var id: uint = setInterval(function (): void {
                trace(pass + " interval " + arguments.length);
                if (++calls == 2) clearInterval(id);
            }, 100);
        }

        public static function badInterval(): void {
            pass = 0;
            clearInterval(0);
            clearInterval(77);
            try {
                setInterval(nothing, -5);
                trace("no error");
            } catch (e: RangeError) {
                trace("setInterval -5: " + e.errorID);
            }
            trace("next id " + setTimeout(nothing, 10));
        }

        public static function timeoutClearedBeforeFiring(): void {
            pass = 0;
            var id: uint = setTimeout(function (): void {
                trace(pass + " fired");
            }, 100);
            clearTimeout(id);
            clearTimeout(id);
        }

        public static function throwingTimeout(): void {
            pass = 0;
            setTimeout(function (): void {
                trace(pass + " throwing");
                throw new Error("from a timeout");
            }, 0);
        }
    }
}
