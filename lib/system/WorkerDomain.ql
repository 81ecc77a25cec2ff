// The domain that makes workers. This device makes none: createWorker and
// listWorkers answer null and isSupported false.
package vantel.system {
    import vantel.utils.ByteArray;

    [native(cls="WorkerDomainClass", instance="WorkerDomainObject", gc="exact", methods="auto")]
    public final class WorkerDomain {
        // The domain of the current worker, which the class object makes.
        private static var _current: WorkerDomain = makeCurrent();
        private static native function makeCurrent(): WorkerDomain;

        public function WorkerDomain() {}

        public static native function get isSupported(): Boolean;
        public static function get current(): WorkerDomain {
            return _current;
        }

        public native function createWorker(bytes: ByteArray, privileged: Boolean = false): Worker;
        public native function listWorkers(): Vector.<Worker>;
    }
}
