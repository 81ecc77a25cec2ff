package vantel.filesystem {
    import vantel.events.EventDispatcher;

    // The mounted volumes and their changes: this device offers neither, so
    // there is no instance to ask and no list of volumes.
    public final class StorageVolumeInfo extends EventDispatcher {
        public function StorageVolumeInfo() {
            super();
        }

        public static function get isSupported(): Boolean {
            return false;
        }

        public static function get storageVolumeInfo(): StorageVolumeInfo {
            return null;
        }

        public function getStorageVolumes(): Vector.<StorageVolume> {
            return null;
        }
    }
}
