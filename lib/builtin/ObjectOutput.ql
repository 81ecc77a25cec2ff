// The object writer's stream, as the writing methods of externalizable
// classes see it.
package vantel.utils {
    public class ObjectOutput {
        public function ObjectOutput() {}
    }
}
