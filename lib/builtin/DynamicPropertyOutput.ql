// The output a custom dynamic-property writer is given: each pair goes to
// the object writer that made the instance.
package vantel.net {
    [native(cls="DynamicPropertyOutputClass", gc="exact", instance="DynamicPropertyOutputObject", construct="native", methods="auto")]
    internal class DynamicPropertyOutput implements IDynamicPropertyOutput {
        public function DynamicPropertyOutput() {}

        public native function writeDynamicProperty(name: String, value: *): void;
    }
}
