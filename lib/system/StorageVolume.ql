package vantel.filesystem {
    // One mounted volume, as the volume events describe it; immutable once
    // made.
    public final class StorageVolume {
        private var _rootDir: File;
        private var _name: String;
        private var _isWritable: Boolean;
        private var _isRemovable: Boolean;
        private var _fileSystemType: String;
        private var _drive: String;

        public function StorageVolume(rootDirPath: File, name: String, writable: Boolean, removable: Boolean,
                                      fileSysType: String, drive: String) {
            super();
            _rootDir = rootDirPath;
            _name = name;
            _isWritable = writable;
            _isRemovable = removable;
            _fileSystemType = fileSysType;
            _drive = drive;
        }

        public function get rootDirectory(): File {
            return _rootDir;
        }
        public function get name(): String {
            return _name;
        }
        public function get drive(): String {
            return _drive;
        }
        public function get isWritable(): Boolean {
            return _isWritable;
        }
        public function get isRemovable(): Boolean {
            return _isRemovable;
        }
        public function get fileSystemType(): String {
            return _fileSystemType;
        }
    }
}
