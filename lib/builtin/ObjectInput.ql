// The object reader's stream, as the reading methods of externalizable
// classes see it.
package vantel.utils {
    public class ObjectInput {
        public function ObjectInput() {}
    }
}
