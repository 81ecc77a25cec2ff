package {
    import vantel.errors.ScriptTimeoutError;
    import vantel.errors.StackOverflowError;

    // Scripts that run too long or recurse too deep.
    public class GuardCases {
        // Catches the first time-out and runs on: the next one ends the
        // script, past every catch.
        public static function endlessLoop(): void {
            try {
                while (true) {}
            } catch (e: ScriptTimeoutError) {
                trace("caught", e.name, e.errorID, e.message);
            }
            try {
                while (true) {}
            } catch (e: *) {
                trace("caught again", e);
            }
            trace("not reached");
        }

        // A time-out inside a called method's loop, with no try of its own.
        static function spin(n: int): int {
            var i: int = 0;
            while (true) i = (i + n) & 0xFFFF;
            return i;
        }
        public static function loopInCallee(): void {
            try {
                spin(3);
            } catch (e: ScriptTimeoutError) {
                trace("caught in caller", e.errorID);
            }
        }

        static function down(n: int): int {
            return down(n + 1) + 1;
        }
        // Each overflow is caught once the stack has unwound; the window is
        // whole again for the next.
        public static function recursion(): void {
            for (var k: int = 0; k < 3; k++) {
                try {
                    down(0);
                } catch (e: StackOverflowError) {
                    trace(k, e.name, e.message);
                }
            }
        }
    }
}
