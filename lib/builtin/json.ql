// JSON: parsing and writing JSON text, and the walker of parse's reviver.
package {
    public final class JSON {
    }

    final class Walker {
        public function Walker(reviver: Function) {}
    }
}
