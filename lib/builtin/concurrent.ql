// The worker locks, and the memory intrinsics of shared memory.
package vantel.concurrent {
    public final class Mutex {
        public function Mutex() {}
    }

    public final class Condition {
        public function Condition(mutex: Mutex) {}
    }
}
