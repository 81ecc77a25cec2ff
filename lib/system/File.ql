package vantel.filesystem {
    import vantel.events.EventDispatcher;

    // A file or directory; named as a type by the invoke and file events.
    // Its members come with the file system API.
    public class File extends EventDispatcher {
    }
}
