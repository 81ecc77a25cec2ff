package vantel.net {
    // One entry of a file dialog's type menu: its text, the patterns it
    // admits (such as "*.jpg;*.png") and the platform's file types. The
    // browse natives check the entries.
    [native(cls="FileFilterClass", instance="FileFilterObject", gc="exact", methods="auto")]
    public final class FileFilter {
        public function FileFilter(description: String, extension: String, macType: String = null) {
            this.description = description;
            this.extension = extension;
            this.macType = macType;
        }

        public native function get description(): String;
        public native function set description(value: String): void;
        public native function get extension(): String;
        public native function set extension(value: String): void;
        public native function get macType(): String;
        public native function set macType(value: String): void;
    }
}
