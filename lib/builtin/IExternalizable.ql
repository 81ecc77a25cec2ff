// A class that writes and reads its instances itself in the object encoding.
package vantel.utils {
    public interface IExternalizable {
        function writeExternal(output: IDataOutput): void;
        function readExternal(input: IDataInput): void;
    }
}
