// Until the class library's builtin block is part of the build: the classes
// the shell's library and its programs name, without their natives, so that
// the runner's pipeline builds.
package {
    public dynamic class Object {
        public function Object() {}
    }
    public final class Boolean {
        public function Boolean(value: * = void 0) {}
    }
    public final class Number {
        public function Number(value: * = 0) {}
    }
    public dynamic class Array {
        public function Array(...args) {}
    }
}
