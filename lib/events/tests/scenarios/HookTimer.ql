package vantel.utils {
    // A timer of content that wants to hear when its content goes.
    public class HookTimer extends Timer {
        public function HookTimer(delay: Number) {
            super(delay);
        }

        internal function clearArrayEntry(): void {
            trace("clearArrayEntry " + currentCount + " " + running);
        }
    }
}
