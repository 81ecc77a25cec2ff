// RegExp: a compiled regular expression with its flags and last index.
package {
    [native(cls="RegExpClass", gc="exact", instance="RegExpObject", methods="auto", construct="override")]
    public dynamic class RegExp {
        public static const length: int = 1;

        public function RegExp(pattern: * = undefined, options: * = undefined) {}
    }
}
