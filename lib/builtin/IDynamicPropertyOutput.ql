// Where a custom dynamic-property writer writes the properties it keeps.
package vantel.net {
    public interface IDynamicPropertyOutput {
        function writeDynamicProperty(name: String, value: *): void;
    }
}
