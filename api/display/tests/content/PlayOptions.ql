package {
    // An options value class: six public variables, dynamic so that
    // properties of the same names can be added.
    public dynamic class PlayOptions {
        public var streamName: String = "clip";
        public var oldStreamName: String;
        public var transition: String = "swap";
        public var start: Number = -2;
        public var len: Number = -1;
        public var offset: Number = 0.5;
        public const kind: String = "constant";
        private var hidden: int = 7;

        public function PlayOptions() {
        }

        public function get accessor(): int {
            return hidden;
        }
    }
}
