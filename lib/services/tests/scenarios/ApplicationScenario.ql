package {
    import vantel.desktop.NativeApplication;
    import vantel.desktop.InvokeEventReason;
    import vantel.events.Event;
    import vantel.events.InvokeEvent;

    // Driven from C++ between passes of the player's timers; now is the
    // virtual time the runner last set.
    public class ApplicationScenario {
        public static var now: int = 0;
        private static var app: NativeApplication;

        public static function setNow(ms: int): void {
            now = ms;
        }

        public static function setIdleMode(mode: String): void {
            NativeApplication.nativeApplication.systemIdleMode = mode;
        }

        public static function listenForNetworkChanges(): void {
            app = NativeApplication.nativeApplication;
            app.addEventListener("networkChange", function (e: Event): void {
                trace("networkChange at", now, e.bubbles, e.cancelable);
            });
        }

        public static function queueInvokes(): void {
            app = NativeApplication.nativeApplication;
            app.dispatchEvent(new NumberedInvoke(1));
            app.dispatchEvent(new NumberedInvoke(2));
            app.addEventListener("invoke", function (e: NumberedInvoke): void {
                trace("A got", e.n, e.target == app);
                // Dispatched during a replay: delivered, but not queued again.
                if (e.n == 1) app.dispatchEvent(new NumberedInvoke(10));
            });
            app.addEventListener("invoke", function (e: NumberedInvoke): void {
                trace("C got", e.n);
                if (e.n == 1) throw new Error("C refuses 1");
            });
            // Nothing is replayed before the timer's tick.
            trace("listeners added");
        }

        public static function listenLater(): void {
            app.addEventListener("invoke", function (e: NumberedInvoke): void {
                trace("B got", e.n);
            });
            // Another type: nothing is replayed to it.
            app.addEventListener("browserInvoke", function (e: Event): void {
                trace("browser got", e.type);
            });
        }

        // A listener added while nothing is queued, then the launch event as
        // the runtime dispatches it, then a listener added frames later.
        public static function listenBeforeLaunch(): void {
            app = NativeApplication.nativeApplication;
            app.addEventListener(InvokeEvent.INVOKE, function (e: InvokeEvent): void {
                trace("early got", e.reason, e.arguments.join(" "), "at", now);
            });
            trace("early listener added");
        }

        public static function launch(): void {
            app.dispatchEvent(new InvokeEvent(InvokeEvent.INVOKE, false, false, null, ["-level", "3"],
                                              InvokeEventReason.OPEN_URL));
        }

        public static function listenAfterLaunch(): void {
            app.addEventListener(InvokeEvent.INVOKE, function (e: InvokeEvent): void {
                trace("late got", e.reason, e.arguments.join(" "), "at", now);
            });
            trace("late listener added at", now);
        }

        public static function presenceCounting(): void {
            app = NativeApplication.nativeApplication;
            var f: Function = function (e: Event): void { trace("presence", e.type); };
            app.addEventListener("userPresent", f);
            app.addEventListener("userIdle", f);
            app.addEventListener("userIdle", f);
            app.removeEventListener("userIdle", f);
            app.removeEventListener("userIdle", f);
            app.removeEventListener("userIdle", f);
            app.addEventListener("userIdle", f);
            trace("presence listeners", app.hasEventListener("userIdle"), app.hasEventListener("userPresent"));
        }
    }
}

import vantel.events.Event;

class NumberedInvoke extends Event {
    public var n: int;

    public function NumberedInvoke(n: int) {
        super("invoke");
        this.n = n;
    }

    override public function clone(): Event {
        return new NumberedInvoke(n);
    }
}
