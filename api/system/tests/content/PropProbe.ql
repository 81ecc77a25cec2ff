package {
    // A dynamic class with one member of each kind the page's source form
    // tells apart: a constant, a variable, a getter, a setter alone, a
    // method and a private variable.
    public dynamic class PropProbe {
        public const constant: int = 1;
        public var variable: int = 2;
        private var hidden: int = 4;

        public function get getter(): int {
            return 3;
        }

        public function set setterOnly(value: int): void {
            hidden = value;
        }

        public function method(): int {
            return hidden;
        }
    }
}
