package vantel.net {
    import vantel.events.EventDispatcher;

    // Several files the user picks in one dialog, as FileReference objects
    // once "select" arrives.
    [native(cls="FileReferenceListClass", instance="FileReferenceListObject", gc="exact", methods="auto")]
    public class FileReferenceList extends EventDispatcher {
        public function FileReferenceList() {
            super();
        }

        public native function get fileList(): Array;
        public native function browse(typeFilter: Array = null): Boolean;
    }
}
