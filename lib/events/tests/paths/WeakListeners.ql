package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    // A weak listener that nothing else holds is gone after a collection
    // (the runner collects between build and run); a strong one stays.
    // Lists of 50 records and more test duplicates through their index.
    public class WeakListeners {
        public static var calls: int = 0;

        public static function build(): Array {
            var d: EventDispatcher = new EventDispatcher();
            addListeners(d);
            return [d];
        }

        private static function weakOne(): Function {
            return function (e: Event): void { calls += 1000; };
        }

        private static function addListeners(d: EventDispatcher): void {
            // The first closure of a function literal stays with its block;
            // the second is held by nothing but the weak registration.
            weakOne();
            d.addEventListener("weak", weakOne(), false, 0, true);
            d.addEventListener("strong", function (e: Event): void { calls += 1; }, false, 0, false);
        }

        public static function run(nodes: Array): void {
            var d: EventDispatcher = nodes[0];
            trace("weak heard:", d.hasEventListener("weak"), "strong heard:", d.hasEventListener("strong"));
            d.dispatchEvent(new Event("weak"));
            d.dispatchEvent(new Event("strong"));
            trace("calls", calls);

            var many: EventDispatcher = new EventDispatcher();
            var fs: Array = [];
            var count: int = 0;
            for (var i: int = 0; i < 60; i++)
                fs.push(function (e: Event): void { count++; });
            for (i = 0; i < 60; i++) many.addEventListener("m", fs[i]);
            for (i = 0; i < 60; i++) many.addEventListener("m", fs[i], false, i % 2);
            many.dispatchEvent(new Event("m"));
            trace("60 listeners, added twice:", count);
            for (i = 0; i < 30; i++) many.removeEventListener("m", fs[i * 2]);
            count = 0;
            many.dispatchEvent(new Event("m"));
            trace("after removing 30:", count);
            for (i = 0; i < 60; i++) many.addEventListener("m", fs[i]);
            count = 0;
            many.dispatchEvent(new Event("m"));
            trace("added again:", count);
            // Weak registrations of live functions match strong ones.
            for (i = 0; i < 60; i++) many.addEventListener("m", fs[i], false, 0, true);
            count = 0;
            many.dispatchEvent(new Event("m"));
            trace("weak duplicates:", count);
        }
    }
}
