package {
    // Allocation sites for the telemetry samplers: one loop that makes
    // Foos, and one that makes a single Foo at the bottom of a recursion.
    public class SamplerProbe {
        public var kept: Array = [];

        public function makeFoos(count: int): void {
            for (var i: int = 0; i < count; i++) kept.push(new SamplerFoo());
        }

        public function dive(depth: int): void {
            if (depth > 1)
                dive(depth - 1);
            else
                kept.push(new SamplerFoo());
        }
    }
}
