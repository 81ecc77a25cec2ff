// Dictionary: a dynamic object whose keys are compared by identity.
package vantel.utils {
    [native(cls="DictionaryClass", gc="exact", instance="DictionaryObject", methods="auto")]
    public dynamic class Dictionary {
        public function Dictionary(weakKeys: Boolean = false) {}
    }
}
