package {
    import vantel.utils.ByteArray;

    // A byte array class of content, for the class links of embedded data.
    public class LinkedBytes extends ByteArray {
    }
}
