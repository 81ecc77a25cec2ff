package vantel.desktop {
    import vantel.errors.IllegalOperationError;
    import vantel.filesystem.File;

    // Applications are not updated in place on this device: update always
    // refuses, whatever it is given.
    public final class Updater {
        public function Updater() {}

        public static function get isSupported(): Boolean {
            return false;
        }

        public function update(airFile: File, version: String): void {
            throw new IllegalOperationError("This method is not supported in this profile.", 0);
        }
    }
}
