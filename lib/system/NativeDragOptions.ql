package vantel.desktop {
    // The actions a drag allows: copying, moving and linking, all allowed
    // until set otherwise.
    public class NativeDragOptions {
        public var allowCopy: Boolean = true;
        public var allowMove: Boolean = true;
        public var allowLink: Boolean = true;

        public function NativeDragOptions() {
            super();
        }

        public function toString(): String {
            return "[NativeDragOptions allowCopy=" + allowCopy + ",allowMove=" + allowMove + ",allowLink=" +
                   allowLink + "]";
        }
    }
}
