package vantel.security {
    import vantel.utils.IDataInput;

    // What resolves the URIs a signature's references name to their bytes.
    public interface IURIDereferencer {
        function dereference(uri: String): IDataInput;
    }
}
