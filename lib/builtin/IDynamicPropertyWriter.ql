// A writer of an object's dynamic properties for the object encoding.
package vantel.net {
    public interface IDynamicPropertyWriter {
        function writeDynamicProperties(obj: Object, output: IDynamicPropertyOutput): void;
    }
}
