// Method tracing by an attached debugger: the level for each target (the
// trace file, the listener function) and the listener. Without a debugger
// every level reads 0 and there is no listener.
package vantel.trace {
    [native(cls="TraceClass", methods="auto", construct="override")]
    public final class Trace {
        public static const OFF: int = 0;
        public static const METHODS: int = 1;
        public static const METHODS_WITH_ARGS: int = 2;
        public static const METHODS_AND_LINES: int = 3;
        public static const METHODS_AND_LINES_WITH_ARGS: int = 4;
        public static const FILE: * = 1;
        public static const LISTENER: * = 2;

        public static native function setLevel(level: int, target: int = 2): *;
        public static native function getLevel(target: int = 2): int;
        public static native function setListener(listener: Function): *;
        public static native function getListener(): Function;

        public function Trace() {}
    }
}
