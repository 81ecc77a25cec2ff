// The system's figures and switches, all static: memory, collection
// requests, the clipboard, the code page, the debugger's pause, the exit,
// the VM version, the IME object and the disposal of XML trees. Everything
// but totalMemory is native.
package vantel.system {
    [native(cls="SystemClass", methods="auto")]
    public final class System {
        private static var theIME: IME = null;

        public static native function get ime(): IME;
        public static native function setClipboard(text: String): void;
        // Values of 4 GB or more wrap.
        public static function get totalMemory(): uint {
            return uint(totalMemoryNumber);
        }
        public static native function get totalMemoryNumber(): Number;
        public static native function get freeMemory(): Number;
        public static native function get privateMemory(): Number;
        [API("674")]
        public static native function get processCPUUsage(): Number;
        public static native function get useCodePage(): Boolean;
        public static native function set useCodePage(value: Boolean): void;
        [Inspectable(environment="none")]
        public static native function get vmVersion(): String;
        public static native function pause(): void;
        public static native function resume(): void;
        public static native function exit(code: uint): void;
        public static native function gc(): void;
        public static native function pauseForGCIfCollectionImminent(threshold: Number = 0.75): void;
        [API("666", "667")]
        public static native function disposeXML(node: XML): void;

        public function System() {}
    }
}
