// The input-method editor, which does nothing on this platform: it is never
// enabled nor supported and every request is ignored. The one IME object is
// the one System.ime makes.
package vantel.system {
    import vantel.events.EventDispatcher;

    [native(cls="IMEClass", instance="IMEObject", gc="exact", methods="auto")]
    public final class IME extends EventDispatcher {
        public static function get enabled(): Boolean {
            return false;
        }
        public static function set enabled(value: Boolean): void {}
        public static function get conversionMode(): String {
            return null;
        }
        public static function set conversionMode(value: String): void {}
        public static function setCompositionString(text: String): void {}
        public static function doConversion(): void {}
        public static function compositionSelectionChanged(start: int, end: int): void {}
        public static function compositionAbandoned(): void {}
        [Version("10.1")]
        public static function get isSupported(): Boolean {
            return false;
        }

        public function IME() {}
    }
}
