package {
    public class Main {
        public function Main() {
            trace("before");
            throw new Error("in the constructor");
        }
    }
}
