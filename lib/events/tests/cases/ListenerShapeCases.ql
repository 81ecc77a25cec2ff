package {
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    // Listeners of every parameter shape get the event as a call of the
    // function with it would give it: each shape is dispatched to, then
    // called through Function.call, and both lines must agree.
    public class ListenerShapeCases {
        public static var log: Array = [];

        public static function hearStatic(e: Event): void {
            log.push("static " + (this == ListenerShapeCases) + " " + e.type);
        }

        public static function main(): void {
            var h: ShapeHolder = new ShapeHolder("h");
            var shapes: Array = [
                ["Event", function (e: Event): void { log.push(e.type + " " + this); }],
                ["untyped", function (e): void { log.push(e.type); }],
                ["Object", function (e: Object): void { log.push(e.type); }],
                ["String", function (e: String): void { log.push(e); }],
                ["Number", function (e: Number): void { log.push(isNaN(e)); }],
                ["int", function (e: int): void { log.push(e); }],
                ["Boolean", function (e: Boolean): void { log.push(e); }],
                ["none", function (): void { log.push("ran"); }],
                ["optional", function (e: Event, n: int = 7): void { log.push(e.type + " " + n); }],
                ["rest", function (... rest): void { log.push(rest.length + " " + rest[0].type); }],
                ["then rest", function (e: Event, ... rest): void { log.push(e.type + " " + rest.length); }],
                ["arguments", function (e: Event): void { log.push(arguments.length); }],
                ["result", function (e: Event): int { log.push(e.type); return 5; }],
                ["closure", h.hear],
                ["untyped closure", h.hearAny],
                ["static", hearStatic]
            ];
            for each (var shape: Array in shapes) {
                var f: Function = shape[1];
                var d: EventDispatcher = new EventDispatcher();
                d.addEventListener("go", f);
                trace(shape[0] + " dispatched:", d.dispatchEvent(new Event("go")), log.join(" "));
                log = [];
                try {
                    f.call(null, new Event("go"));
                } catch (err: Error) {
                    log.push("error " + err.errorID);
                }
                trace(shape[0] + " called:", log.join(" "));
                log = [];
            }

            // A weak closure of a live receiver is called with its receiver;
            // one listener serves many dispatches of fresh events.
            var w: EventDispatcher = new EventDispatcher();
            w.addEventListener("go", h.hear, false, 0, true);
            for (var i: int = 0; i < 3; i++) w.dispatchEvent(new Event("go"));
            trace("weak closure:", log.join(" "));
            log = [];
        }

        // A listener whose parameter type the event does not have: the
        // dispatch reports the coercion error (its text names the event's
        // address, so a test of its own reads it), the call raises it, and
        // the next listener still runs.
        public static function coercionError(): void {
            var d: EventDispatcher = new EventDispatcher();
            var f: Function = function (e: ErrorEvent): void { log.push("never"); };
            d.addEventListener("go", f);
            d.addEventListener("go", function (e: Event): void { log.push("next"); });
            trace("dispatched:", d.dispatchEvent(new Event("go")), log.join(" "));
            log = [];
            try {
                f.call(null, new Event("go"));
            } catch (err: TypeError) {
                trace("called:", err.errorID, log.length);
            }
        }

        // A sole closure listener is entered through its typed entry once
        // called: an event of another type still fails its coercion there,
        // reported once, and the listener hears the next right one.
        public static function typedCoercionError(): void {
            var h: ShapeHolder = new ShapeHolder("h");
            var d: EventDispatcher = new EventDispatcher();
            d.addEventListener("go", h.hearError);
            d.dispatchEvent(new ErrorEvent("go", false, false, "first"));
            d.dispatchEvent(new ErrorEvent("go", false, false, "typed"));
            d.dispatchEvent(new Event("go"));
            d.dispatchEvent(new ErrorEvent("go", false, false, "after"));
            trace("heard:", log.join(" "));
            log = [];
        }
    }
}

import vantel.events.ErrorEvent;
import vantel.events.Event;

class ShapeHolder {
    private var name: String;
    public function ShapeHolder(name: String) {
        this.name = name;
    }
    public function hear(e: Event): void {
        ListenerShapeCases.log.push(name + " " + e.type);
    }
    public function hearError(e: ErrorEvent): void {
        ListenerShapeCases.log.push(e.text);
    }
    public function hearAny(e: *): void {
        ListenerShapeCases.log.push(name + " any " + e.type);
    }
}
