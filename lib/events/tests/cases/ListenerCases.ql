package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    // Registration and dispatch on a dispatcher that is no display object:
    // one node, the target phase only.
    public class ListenerCases {
        public static var log: Array = [];

        public static function named(name: String): Function {
            return function (e: Event): void {
                log.push(name + "@" + e.eventPhase);
            };
        }

        public static function flush(title: String): void {
            trace(title + ": " + log.join(" "));
            log = [];
        }

        public static function main(): void {
            var d: EventDispatcher = new EventDispatcher();
            var a: Function = named("a"), b: Function = named("b"), c: Function = named("c");
            trace("fresh:", d.hasEventListener("go"), d.willTrigger("go"), d);

            // Higher priority first, equal priority in registration order.
            d.addEventListener("go", a);
            d.addEventListener("go", b, false, 5);
            d.addEventListener("go", c);
            d.addEventListener("go", named("d"), false, -3);
            trace("result:", d.dispatchEvent(new Event("go")));
            flush("priorities");

            // A duplicate keeps its first priority; the capture phase is a
            // separate registration that a plain dispatcher never calls.
            d.addEventListener("go", a, false, 100);
            d.addEventListener("go", a, true);
            d.dispatchEvent(new Event("go"));
            flush("duplicate");
            d.removeEventListener("go", a, true);
            d.removeEventListener("go", a);
            d.removeEventListener("go", a);
            d.dispatchEvent(new Event("go"));
            flush("removed a");
            trace("has:", d.hasEventListener("go"), d.hasEventListener("other"));

            // stopPropagation lets the node's other listeners run,
            // stopImmediatePropagation does not.
            var s: EventDispatcher = new EventDispatcher();
            s.addEventListener("s", function (e: Event): void { log.push("first"); e.stopPropagation(); });
            s.addEventListener("s", named("second"));
            s.dispatchEvent(new Event("s"));
            flush("stopPropagation");
            var t: EventDispatcher = new EventDispatcher();
            t.addEventListener("s", function (e: Event): void { log.push("first"); e.stopImmediatePropagation(); });
            t.addEventListener("s", named("second"));
            t.dispatchEvent(new Event("s"));
            flush("stopImmediatePropagation");

            // Listeners added during a dispatch wait for the next one; a later
            // listener removed during the pass still runs in it.
            var m: EventDispatcher = new EventDispatcher();
            var late: Function = named("late");
            var removed: Function = named("removed");
            m.addEventListener("m", function (e: Event): void {
                log.push("adder");
                m.addEventListener("m", late);
                m.removeEventListener("m", removed);
            });
            m.addEventListener("m", removed);
            m.dispatchEvent(new Event("m"));
            flush("first pass");
            m.dispatchEvent(new Event("m"));
            flush("second pass");

            // A single listener that removes itself and adds another.
            var one: EventDispatcher = new EventDispatcher();
            var self: Function = function (e: Event): void {
                log.push("self");
                one.removeEventListener("o", self);
                one.addEventListener("o", named("next"));
            };
            one.addEventListener("o", self);
            one.dispatchEvent(new Event("o"));
            one.dispatchEvent(new Event("o"));
            flush("single");

            // preventDefault gives false for a cancelable event only; an event
            // dispatched again goes out as a clone.
            var p: EventDispatcher = new EventDispatcher();
            var seen: Array = [];
            p.addEventListener("p", function (e: Event): void { seen.push(e); e.preventDefault(); });
            var first: Event = new Event("p", false, true);
            trace("cancelable:", p.dispatchEvent(first), "plain:", p.dispatchEvent(new Event("p")));
            trace("again:", p.dispatchEvent(first), seen[2] == first, seen[2].target == p, first.target == p);
            trace("nobody listens:", new EventDispatcher().dispatchEvent(new Event("p", false, true)));
            trace("after dispatch:", first.eventPhase, first.currentTarget == p);

            // A throwing listener does not stop the others.
            var th: EventDispatcher = new EventDispatcher();
            th.addEventListener("t", function (e: Event): void { throw new Error("boom"); });
            th.addEventListener("t", named("after"));
            th.dispatchEvent(new Event("t"));
            flush("after a throw");

            // A target given to the constructor names the events.
            var outer: EventDispatcher = new EventDispatcher();
            var inner: EventDispatcher = new EventDispatcher(outer);
            inner.addEventListener("i", function (e: Event): void {
                log.push(e.target == outer, e.currentTarget == outer);
            });
            inner.dispatchEvent(new Event("i"));
            flush("target override");

            // Method closures are the same listener when read twice.
            var h: Holder = new Holder();
            var q: EventDispatcher = new EventDispatcher();
            q.addEventListener("h", h.hear);
            q.addEventListener("h", h.hear);
            q.addEventListener("h", new Holder().hear);
            q.dispatchEvent(new Event("h"));
            q.removeEventListener("h", h.hear);
            q.dispatchEvent(new Event("h"));
            flush("closures");

            // A dispatcher with one list answers by that list's type and
            // phase; lists made while it dispatches wait for the next event.
            var solo: EventDispatcher = new EventDispatcher();
            var only: Function = named("only");
            solo.addEventListener("x", only);
            trace("sole:", solo.hasEventListener("x"), solo.hasEventListener("y"), solo.willTrigger("y"));
            solo.dispatchEvent(new Event("y"));
            solo.dispatchEvent(new Event("x"));
            solo.removeEventListener("x", only);
            trace("emptied:", solo.hasEventListener("x"), solo.dispatchEvent(new Event("x")));
            flush("sole list");
            var cap: EventDispatcher = new EventDispatcher();
            cap.addEventListener("x", named("capture"), true);
            trace("capture only:", cap.hasEventListener("x"), cap.hasEventListener("y"), cap.willTrigger("x"));
            cap.dispatchEvent(new Event("x"));
            var high: Function = named("high"), why: Function = named("y");
            cap.addEventListener("x", function (e: Event): void {
                log.push("grow");
                cap.addEventListener("x", high, false, 10);
                cap.addEventListener("y", why);
            });
            cap.dispatchEvent(new Event("y"));
            cap.dispatchEvent(new Event("x"));
            flush("growing");
            cap.dispatchEvent(new Event("x"));
            cap.dispatchEvent(new Event("y"));
            flush("grown");

            // A sole method-closure listener is entered directly once called:
            // replacing it, or its replacing itself, is heard at once.
            var h3: Holder = new Holder(), h4: Holder = new Holder(), h5: Holder = new Holder();
            var swap: EventDispatcher = new EventDispatcher();
            swap.addEventListener("x", h3.hear);
            swap.dispatchEvent(new Event("x"));
            swap.dispatchEvent(new Event("x"));
            swap.removeEventListener("x", h3.hear);
            swap.addEventListener("x", h4.hear);
            swap.dispatchEvent(new Event("x"));
            swap.dispatchEvent(new Event("x"));
            flush("swapped");
            swap.addEventListener("x", h3.hear);
            swap.dispatchEvent(new Event("x"));
            swap.removeEventListener("x", h4.hear);
            swap.dispatchEvent(new Event("x"));
            swap.dispatchEvent(new Event("x"));
            swap.addEventListener("x", h4.hear);
            swap.removeEventListener("x", h3.hear);
            swap.dispatchEvent(new Event("x"));
            flush("second to first");
            h5.on = swap;
            h5.next = h3;
            swap.removeEventListener("x", h4.hear);
            swap.addEventListener("x", h5.handOver);
            for (var k: int = 0; k < 4; k++) swap.dispatchEvent(new Event("x"));
            flush("handed over");
            swap.removeEventListener("x", h3.hear);
            swap.addEventListener("x", h4.hear, false, 0, true);
            swap.dispatchEvent(new Event("x"));
            swap.dispatchEvent(new Event("x"));
            trace("weak:", swap.hasEventListener("x"));
            flush("weak");

            try {
                d.addEventListener(null, a);
            } catch (err: TypeError) {
                trace("null type:", err.errorID);
            }
            try {
                d.addEventListener("x", null);
            } catch (err: TypeError) {
                trace("null listener:", err.errorID);
            }
            try {
                d.hasEventListener(null);
            } catch (err: TypeError) {
                trace("null has:", err.errorID);
            }
            try {
                d.addEventListener("frameLabel", a);
            } catch (err: TypeError) {
                trace("frameLabel on a dispatcher:", err.errorID, d.hasEventListener("frameLabel"));
            }
            try {
                d.dispatchEvent(null);
            } catch (err: TypeError) {
                trace("null event:", err.errorID);
            }
        }
    }
}

import vantel.events.Event;
import vantel.events.EventDispatcher;

class Holder {
    private static var count: int = 0;
    private var id: int;
    public function Holder() {
        id = ++count;
    }
    public function hear(e: Object): void {
        ListenerCases.log.push("holder" + id);
    }
    public var on: EventDispatcher;
    public var next: Holder;
    private var calls: int = 0;
    // On its second call, hands its place on `on` to next.
    public function handOver(e: Event): void {
        ListenerCases.log.push("handOver" + id);
        if (++calls != 2) return;
        on.removeEventListener(e.type, handOver);
        on.addEventListener(e.type, next.hear);
    }
}
