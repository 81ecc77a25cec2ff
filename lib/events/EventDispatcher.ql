package vantel.events {
    // The base of every object that sends events. Registration and the
    // propagation through capture, target and bubble phases are native
    // (EventDispatcherObject); dispatchEvent adds the protection against an
    // event that was dispatched before: such an event goes out as a clone.
    [native(cls="EventDispatcherClass", instance="EventDispatcherObject", gc="exact", methods="auto")]
    public class EventDispatcher implements IEventDispatcher {
        // target, when given, is what events of this dispatcher name as their
        // target.
        public function EventDispatcher(target: IEventDispatcher = null) {
            ctor(target);
        }

        private native function ctor(target: IEventDispatcher): void;

        public function toString(): String {
            return Object.prototype.toString.call(this);
        }

        public native function addEventListener(type: String, listener: Function, useCapture: Boolean = false, priority: int = 0, useWeakReference: Boolean = false): void;
        public native function removeEventListener(type: String, listener: Function, useCapture: Boolean = false): void;

        public function dispatchEvent(event: Event): Boolean {
            if (event.target != null)
                return dispatchEventFunction(event.clone());
            return dispatchEventFunction(event);
        }

        public native function hasEventListener(type: String): Boolean;
        public native function willTrigger(type: String): Boolean;
        private native function dispatchEventFunction(event: Event): Boolean;
    }
}
