package {
    // What the child content exposes: dynamic properties set by
    // BridgeChild, and members that throw, compare and nest too deep.
    public dynamic class BridgeExposed {
        public function get broken(): Object {
            throw new ArgumentError("broken getter", 42);
        }
        public function twice(a: Object, b: Object): Boolean {
            return a === b && a.mark == "parent's";
        }
        public function pair(): Object {
            var one: Object = {name: "one"};
            return {left: one, right: one};
        }
        public function depth(): Object {
            var o: Object = {};
            for (var i: int = 0; i < 3000; i++) o = {next: o};
            return o;
        }
    }
}
