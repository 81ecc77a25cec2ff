// RegExp: a compiled regular expression with its flags and last index. The
// native half compiles the pattern, keeps the flags and lastIndex and runs
// the matcher; the script half prints the expression and answers test.
package {
    [native(cls="RegExpClass", gc="exact", instance="RegExpObject", methods="auto", construct="override")]
    public dynamic class RegExp {
        public static const length: int = 1;

        // The arguments are consumed by the native construction.
        public function RegExp(pattern: * = undefined, options: * = undefined) {}

        public native function get source(): String;
        public native function get global(): Boolean;
        public native function get ignoreCase(): Boolean;
        public native function get multiline(): Boolean;
        public native function get lastIndex(): int;
        public native function set lastIndex(i: int): void;
        public native function get dotall(): Boolean;
        public native function get extended(): Boolean;

        QL3 native function exec(s: String = ""): *;

        // True when exec finds a match; a global expression moves lastIndex
        // exactly as exec does.
        QL3 function test(s: String = ""): Boolean {
            return QL3::exec(s) != null;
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
