package {
    public class SamplerFoo {
        public var n: int = 1;
    }
}
