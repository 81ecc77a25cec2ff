// Workers: the states a worker passes through and the worker itself. This
// device runs no workers: isSupported answers false, the only worker is
// the primordial one (current), and what would move data between workers
// does nothing.
package vantel.system {
    public final class WorkerState {
        public static const NEW: String = "new";
        public static const RUNNING: String = "running";
        public static const TERMINATED: String = "terminated";

        public function WorkerState() {}
    }
}

package vantel.system {
    import vantel.events.EventDispatcher;
    import vantel.utils.ByteArray;

    [native(cls="WorkerClass", instance="WorkerObject", gc="exact", methods="auto")]
    public final class Worker extends EventDispatcher {
        // The current worker, which the class object makes.
        private static var _current: Worker = makeCurrent();
        private static native function makeCurrent(): Worker;

        private var _byteCode: ByteArray;

        public function Worker() {
            super();
        }

        public static native function get isSupported(): Boolean;
        public static function get current(): Worker {
            return _current;
        }

        public native function createMessageChannel(receiver: Worker): MessageChannel;
        public native function start(): void;
        public native function terminate(): Boolean;
        public native function get isPrimordial(): Boolean;

        public function get state(): String {
            return internalGetState();
        }
        public function setSharedProperty(key: String, value: *): void {
            internalSetSharedProperty(key, value);
        }
        public function getSharedProperty(key: String): * {
            return internalGetSharedProperty(key);
        }

        override public function addEventListener(type: String, listener: Function, useCapture: Boolean = false,
                                                  priority: int = 0, useWeakReference: Boolean = false): void {
            internalAddEventListener(type, listener, useCapture, priority, useWeakReference);
        }
        override public function removeEventListener(type: String, listener: Function, useCapture: Boolean = false): void {
            internalRemoveEventListener(type, listener, useCapture);
        }

        private native function internalGetState(): String;
        private native function internalSetSharedProperty(key: String, value: *): void;
        private native function internalGetSharedProperty(key: String): *;
        private native function internalAddEventListener(type: String, listener: Function, useCapture: Boolean,
                                                         priority: int, useWeakReference: Boolean): void;
        private native function internalRemoveEventListener(type: String, listener: Function, useCapture: Boolean): void;
    }
}
