package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    // A fresh event dispatched to one listener, count times, from script.
    public class EventsBench {
        public static var heard: int = 0;
        public static var target: EventDispatcher;

        public static function setUp(count: int): Number {
            target = new EventDispatcher();
            target.addEventListener("ping", function (e: Event): void { heard++; });
            return 0;
        }

        public static function fresh(count: int): Number {
            var d: EventDispatcher = target;
            for (var i: int = 0; i < count; i++) d.dispatchEvent(new Event("ping"));
            return heard;
        }
    }
}
