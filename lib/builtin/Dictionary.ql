// Dictionary: a dynamic object whose keys are compared by identity, held
// weakly when asked.
package vantel.utils {
    [native(cls="DictionaryClass", gc="exact", instance="DictionaryObject", methods="auto")]
    public dynamic class Dictionary {
        public function Dictionary(weakKeys: Boolean = false) {
            init(weakKeys);
        }

        private native function init(weakKeys: Boolean): void;

        prototype.toJSON = function (k: String): * {
            return "Dictionary";
        };
        _dontEnumPrototype(prototype);
    }
}
