package vantel.probe {
    // A class of the test library with a native half.
    [native(cls="ProbeClass", instance="ProbeObject", methods="auto")]
    public class Probe {
        public native function ping(n:int):int;

        // Compiled script calling the native.
        public function pingTwice(n:int):int {
            return ping(ping(n));
        }
    }
}
