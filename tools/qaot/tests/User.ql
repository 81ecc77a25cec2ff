package {
    // Reaches the library's compiled method through the library's class.
    public class User {
        public function useTally(t:Tally, by:int):int {
            return t.plain(by) * 2;
        }
    }
}
