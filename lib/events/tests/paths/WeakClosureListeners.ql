package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;

    // Weak registrations of bound methods: the registration holds its own
    // closure, which holds the method and the receiver weakly. A receiver
    // that nothing else holds is gone after the runner's collection, and so
    // are its listeners; one that lives is heard though the closure value it
    // was registered with was never kept. A weak listener that removes
    // itself while its event is delivered hears it once.
    public class WeakClosureListeners {
        public static var kept: WeakClosureReceiver;

        public static function build(): Array {
            var d: EventDispatcher = new EventDispatcher();
            kept = new WeakClosureReceiver("kept", d);
            d.addEventListener("tick", kept.heard, false, 0, true);
            register(d);
            return [d];
        }

        // The receiver lives in this call only.
        private static function register(d: EventDispatcher): void {
            var dropped: WeakClosureReceiver = new WeakClosureReceiver("dropped", d);
            d.addEventListener("tick", dropped.heard, false, 0, true);
            d.addEventListener("dropped", dropped.heard, false, 0, true);
        }

        public static function run(nodes: Array): void {
            var d: EventDispatcher = nodes[0];
            trace("tick heard:", d.hasEventListener("tick"), "dropped heard:", d.hasEventListener("dropped"));
            d.dispatchEvent(new Event("tick"));
            d.dispatchEvent(new Event("dropped"));

            d.addEventListener("self", kept.removeSelf, false, 0, true);
            d.dispatchEvent(new Event("self"));
            d.dispatchEvent(new Event("self"));
            trace("self heard:", d.hasEventListener("self"));

            // A strong registration of the same method and receiver is the
            // same listener, and one removal takes it.
            d.addEventListener("tick", kept.heard);
            d.dispatchEvent(new Event("tick"));
            d.removeEventListener("tick", kept.heard);
            trace("tick heard after the removal:", d.hasEventListener("tick"));
        }
    }
}

import vantel.events.Event;
import vantel.events.EventDispatcher;

class WeakClosureReceiver {
    private var name: String;
    private var source: EventDispatcher;

    public function WeakClosureReceiver(name: String, source: EventDispatcher) {
        this.name = name;
        this.source = source;
    }

    public function heard(e: Event): void {
        trace(name, "heard", e.type);
    }

    public function removeSelf(e: Event): void {
        trace(name, "heard", e.type, "and removes itself");
        source.removeEventListener(e.type, removeSelf);
    }
}
