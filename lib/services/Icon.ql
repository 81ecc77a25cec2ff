// An icon: the images that stand for a file or an application, kept as
// they were given (the same array, unchecked). This device shows none.
package vantel.desktop {
    import vantel.events.EventDispatcher;

    public class Icon extends EventDispatcher {
        private var _bitmaps: Array;

        public function Icon() {
            super();
        }

        public function get bitmaps(): Array {
            return _bitmaps;
        }
        public function set bitmaps(value: Array): void {
            _bitmaps = value;
        }
    }
}
