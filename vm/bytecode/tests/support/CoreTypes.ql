// The core classes that the compiler knows without a block and that the
// corpus's core library leaves out, so that a VM reading the corpus finds
// every type its code names.
package {
    public final class Class {}
    public dynamic class Function {
        public function Function(...args) {}
    }
    public final class int {
        public function int(value: * = 0) {}
    }
    public final class uint {
        public function uint(value: * = 0) {}
    }
    public final class String {
        public function String(value: * = "") {}
    }
    public final class Namespace {
        public function Namespace(prefix: * = undefined, uri: * = undefined) {}
    }
    public final class QName {
        public function QName(namespace: * = undefined, name: * = undefined) {}
    }
    public final class Math {}
    public dynamic class Error {
        public function Error(message: * = "", id: * = 0) {}
    }
    public dynamic class RegExp {
        public function RegExp(pattern: * = undefined, flags: * = undefined) {}
    }
    public final dynamic class Date {
        public function Date(...args) {}
    }
    public final class XML {
        public function XML(value: * = undefined) {}
    }
    public final class XMLList {
        public function XMLList(value: * = undefined) {}
    }
}
// The vector specialisations the VM binds by name (public, as the builtin
// block declares them).
package __QL3__.vec {
    public final dynamic class Vector$object {}
    public final dynamic class Vector$int {}
    public final dynamic class Vector$uint {}
    public final dynamic class Vector$double {}
}
