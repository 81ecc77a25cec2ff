package {
    public class SecondRoot extends ReloadedRoot {
        public function SecondRoot() {
            super("second", 0x20CC20);
        }
    }
}
