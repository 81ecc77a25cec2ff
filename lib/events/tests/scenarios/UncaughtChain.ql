package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;
    import vantel.events.IOErrorEvent;
    import vantel.events.UncaughtErrorEvent;
    import vantel.events.UncaughtErrorEvents;

    // The runner makes a loader chain of build's objects: the content's
    // LoaderInfo with its Loader, and the LoaderInfo of the content that
    // holds the Loader, each with its UncaughtErrorEvents.
    public class UncaughtChain {
        public static var names: Array = ["info", "", "loader", "", "outer", ""];
        public static var prevent: Boolean = false;

        public static function build(): Array {
            var objects: Array = [];
            for (var i: int = 0; i < 3; i++) {
                objects.push(new EventDispatcher());
                objects.push(new UncaughtErrorEvents());
            }
            return objects;
        }

        public static function run(objects: Array): void {
            var nameOf: Function = function (o: Object): String {
                return names[objects.indexOf(o)];
            };
            for (var i: int = 1; i < 6; i += 2) {
                var hear: Function = function (tag: String): Function {
                    return function (e: UncaughtErrorEvent): void {
                        var what: String = e.error is Error ? (e.error as Error).message : String(e.error);
                        trace(tag, e.eventPhase, nameOf(e.currentTarget), nameOf(e.target), what);
                        if (prevent) e.preventDefault();
                    };
                };
                objects[i].addEventListener("uncaughtError", hear(names[i - 1] + " capture"), true);
                objects[i].addEventListener("uncaughtError", hear(names[i - 1]));
            }
            // An uncaught-error listener's own error is dropped.
            objects[3].addEventListener("uncaughtError", function (e: Event): void { throw new Error("dropped"); }, false, 10);

            var thrower: EventDispatcher = new EventDispatcher();
            thrower.addEventListener("go", function (e: Event): void { throw new Error("from a listener"); });
            trace("-- not prevented");
            thrower.dispatchEvent(new Event("go"));
            trace("-- prevented");
            prevent = true;
            thrower.dispatchEvent(new Event("go"));
            trace("-- unheard ioError, prevented");
            thrower.dispatchEvent(new IOErrorEvent("ioError", false, false, "lost"));
        }
    }
}
