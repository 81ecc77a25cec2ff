package {
    // What the allocation benchmark makes.
    public class AllocatedThing {
        public var n: int;
        public function AllocatedThing(n: int) { this.n = n; }
    }
}
