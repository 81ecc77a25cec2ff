// Message channels between workers: their states and the channel. On this
// device no channel carries anything; a channel's state is the one the VM
// keeps for it.
package vantel.system {
    public final class MessageChannelState {
        public static const OPEN: String = "open";
        public static const CLOSING: String = "closing";
        public static const CLOSED: String = "closed";

        public function MessageChannelState() {}
    }
}

package vantel.system {
    import vantel.events.EventDispatcher;

    [native(cls="MessageChannelClass", instance="MessageChannelObject", gc="exact", methods="auto")]
    public final class MessageChannel extends EventDispatcher {
        public function MessageChannel() {
            super();
        }

        public native function send(arg: *, queueLimit: int = -1): void;
        public native function get messageAvailable(): Boolean;
        public native function receive(blockUntilReceived: Boolean = false): *;
        public native function close(): void;
        public native function get state(): String;

        override public function addEventListener(type: String, listener: Function, useCapture: Boolean = false,
                                                  priority: int = 0, useWeakReference: Boolean = false): void {
            internalAddEventListener(type, listener, useCapture, priority, useWeakReference);
        }
        override public function removeEventListener(type: String, listener: Function, useCapture: Boolean = false): void {
            internalRemoveEventListener(type, listener, useCapture);
        }
        private native function internalAddEventListener(type: String, listener: Function, useCapture: Boolean = false,
                                                         priority: int = 0, useWeakReference: Boolean = false): void;
        private native function internalRemoveEventListener(type: String, listener: Function, useCapture: Boolean = false): void;

        override public function toString(): String {
            return "[object MessageChannel]";
        }
    }
}
