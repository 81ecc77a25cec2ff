package vantel.desktop {
    import vantel.events.ErrorEvent;
    import vantel.utils.IDataInput;

    // A file whose contents are produced only when a receiver asks for
    // them (Loader.loadFilePromise, a media promise): its relative path,
    // whether its data source reports with events, and the source itself.
    public interface IFilePromise {
        function get relativePath(): String;
        function get isAsync(): Boolean;
        function open(): IDataInput;
        function close(): void;
        function reportError(e: ErrorEvent): void;
    }
}
