package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    // Nested dispatches on one display dispatcher: the 257th raises 2094,
    // attempts before that dispatch ends return quietly, and once it has
    // ended the limit holds afresh.
    public class DepthLimit {
        public static var depth: int = 0;
        public static var deepest: int = 0;

        public static function build(): Array {
            return [new EventDispatcher(), new EventDispatcher()];
        }

        public static function run(nodes: Array): void {
            var leaf: EventDispatcher = nodes[1];
            leaf.addEventListener("deep", function (e: Event): void {
                depth++;
                if (depth > deepest) deepest = depth;
                try {
                    leaf.dispatchEvent(new Event("deep"));
                } catch (err: Error) {
                    trace("raised " + err.errorID + " at depth " + depth);
                    var quiet: Boolean = leaf.dispatchEvent(new Event("deep"));
                    trace("retry returns " + quiet + ", depth " + depth + ", deepest " + deepest);
                    depth = -1000000;
                }
            });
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
                if (++n < 300) plain.dispatchEvent(new Event("p"));
            });
            plain.dispatchEvent(new Event("p"));
            trace("plain nested", n);
        }
    }
}
