// The worker locks, and the memory intrinsics of shared memory.
package vantel.concurrent {
    [native(cls="MutexClass", gc="exact", instance="MutexObject", methods="auto")]
    [API("684")]
    public final class Mutex {
        public function Mutex() {
            ctor();
        }

        public native function lock(): void;
        public native function tryLock(): Boolean;
        public native function unlock(): void;
        private native function ctor(): void;

        public static final native function get isSupported(): Boolean;
    }

    [native(cls="ConditionClass", gc="exact", instance="ConditionObject", methods="auto")]
    [API("684")]
    public final class Condition {
        public function Condition(mutex: Mutex) {
            ctor(mutex);
        }

        public native function get mutex(): Mutex;
        public native function wait(timeout: Number = -1): Boolean;
        public native function notify(): void;
        public native function notifyAll(): void;
        private native function ctor(mutex: Mutex): void;

        public static final native function get isSupported(): Boolean;
    }
}

package qvm2.intrinsics.memory {
    // A full memory barrier.
    [native("ConcurrentMemory::mfence")]
    [API("684")]
    public native function mfence(): void;

    // Compare-and-swap of the 32-bit word of domain memory at addr.
    [native("ConcurrentMemory::casi32")]
    [API("684")]
    public native function casi32(addr: int, expectedVal: int, newVal: int): int;
}
