// Definitions that the corpus uses and that a real build takes from the core
// and player libraries: compiled into a block that the tests import.
package {
    public class TypeError extends Error {
        public function TypeError(message: String = "", id: int = 0) { super(message, id); }
    }
    public class RangeError extends Error {
        public function RangeError(message: String = "", id: int = 0) { super(message, id); }
    }
    public native function trace(...args): void;
}

package vantel.utils {
    public class ByteArray {
        public native function get length(): uint;
        public native function writeByte(value: int): void;
    }
}

package velmora {
    public class Driftline {
        public static var rootFrame: Number;
        public static var rootTimeline: Object;
        public static var rootFramesTimeline: Object;
        public static function initClass(): void {}
    }
}
