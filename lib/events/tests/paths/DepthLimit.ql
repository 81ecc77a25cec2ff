package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    // Nested dispatches on one display dispatcher: the one past the limit
    // raises 2094, attempts before that dispatch ends return quietly, and
    // once it has ended the limit holds afresh. The runner sets the limit
    // (the default 256 is more nesting than the script stack holds, and an
    // ASan build holds less than 80).
    public class DepthLimit {
        public static const recursionLimit: int = 32;

        public static var depth: int = 0;
        public static var deepest: int = 0;

        public static var target: EventDispatcher;

        // Nests one more dispatch; the innermost tries the one past the limit.
        public static function deeper(e: Event): void {
            depth++;
            if (depth > deepest) deepest = depth;
            if (depth < recursionLimit)
                target.dispatchEvent(new Event("deep"));
            else if (depth == recursionLimit)
                pastTheLimit();
        }

        private static function pastTheLimit(): void {
            try {
                target.dispatchEvent(new Event("deep"));
                trace("no error at depth " + depth);
            } catch (err: Error) {
                trace("raised " + err.errorID + " at depth " + depth);
                var quiet: Boolean = target.dispatchEvent(new Event("deep"));
                trace("retry returns " + quiet + ", depth " + depth + ", deepest " + deepest);
            }
        }

        public static function build(): Array {
            return [new EventDispatcher(), new EventDispatcher()];
        }

        public static function run(nodes: Array): void {
            var leaf: EventDispatcher = nodes[1];
            target = leaf;
            leaf.addEventListener("deep", deeper);
            leaf.dispatchEvent(new Event("deep"));
            trace("first run done, deepest", deepest);
            depth = 0;
            deepest = 0;
            leaf.dispatchEvent(new Event("deep"));
            trace("second run done, deepest", deepest);
            // A plain dispatcher keeps no depth.
            var plain: EventDispatcher = new EventDispatcher();
            var n: int = 0;
            plain.addEventListener("p", function (e: Event): void {
                if (++n < 48) plain.dispatchEvent(new Event("p"));
            });
            plain.dispatchEvent(new Event("p"));
            trace("plain nested", n);
        }
    }
}
