package {
    public class FirstRoot extends ReloadedRoot {
        public function FirstRoot() {
            super("first", 0xCC2020);
        }
    }
}
