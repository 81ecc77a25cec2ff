// RegExp: a compiled regular expression with its flags and last index. The
// native half compiles the pattern, keeps the flags and lastIndex and runs
// the matcher; the script half prints the expression and answers test.
package {
    [native(cls="RegExpClass", gc="exact", instance="RegExpObject", methods="auto", construct="override")]
    public dynamic class RegExp {
        public static const length: int = 1;

        // new RegExp(...) is built by the native construction, which never
        // runs this; a subclass's super(pattern, options) comes here and
        // sets the pattern of its instance (made as the empty group) as
        // new RegExp(pattern, options) would.
        public function RegExp(pattern: * = undefined, options: * = undefined) {
            _setPattern(pattern, options);
        }

        private native function _setPattern(pattern: *, options: *): void;

        public native function get source(): String;
        public native function get global(): Boolean;
        public native function get ignoreCase(): Boolean;
        public native function get multiline(): Boolean;
        public native function get lastIndex(): int;
        public native function set lastIndex(i: int): void;
        public native function get dotall(): Boolean;
        public native function get extended(): Boolean;

        // [direct]: the prototype functions and test reach these two by
        // method index, so a subclass's own exec or test does not change
        // what they run.
        [direct]
        QL3 native function exec(s: String = ""): *;

        // True when exec finds a match; a global expression moves lastIndex
        // exactly as exec does.
        [direct]
        QL3 function test(s: String = ""): Boolean {
            return this.QL3::exec(s) != null;
        }

        prototype.toString = function (): String {
            var r: RegExp = this;
            var out: String = "/" + r.source + "/";
            if (r.global) out += "g";
            if (r.ignoreCase) out += "i";
            if (r.multiline) out += "m";
            if (r.dotall) out += "s";
            if (r.extended) out += "x";
            return out;
        };
        prototype.exec = function (s: * = ""): * {
            var r: RegExp = this;
            return r.QL3::exec(String(s));
        };
        prototype.test = function (s: * = ""): Boolean {
            var r: RegExp = this;
            return r.QL3::test(String(s));
        };
        _dontEnumPrototype(prototype);
    }
}
