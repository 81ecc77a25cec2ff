// The output a custom dynamic-property writer is given.
package vantel.net {
    public class DynamicPropertyOutput {
        public function DynamicPropertyOutput() {}
    }
}
