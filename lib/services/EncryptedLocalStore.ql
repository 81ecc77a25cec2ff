package vantel.data {
    import vantel.errors.IllegalOperationError;
    import vantel.errors.IOError;
    import vantel.errors.MemoryError;
    import vantel.utils.ByteArray;

    // A small store of named byte arrays that the platform keeps encrypted.
    // This half checks the names and arguments, calls one native per
    // operation and turns the native's result code into an error; an
    // argument error is raised before the native runs, so a refused call
    // leaves the store as it was.
    [native(cls="EncryptedLocalStoreClass", methods="auto")]
    public final class EncryptedLocalStore {
        private static const ENCRYPTEDLOCALSTORE_DATABASE_ACCESS_ERROR = 1;
        private static const ENCRYPTEDLOCALSTORE_INTERNAL_ERROR = 2;
        private static const ENCRYPTEDLOCALSTORE_OUTOFMEMORY_ERROR = 3;
        private static const ENCRYPTEDLOCALSTORE_PUBLISHERIDERROR_SIGINVALID = 4;
        private static const ENCRYPTEDLOCALSTORE_PUBLISHERIDERROR_PASSEDIN_PUBID = 5;
        private static const ENCRYPTEDLOCALSTORE_APPHASH_COMPUTATION_ERROR = 6;
        private static const ENCRYPTEDLOCALSTORE_APPHASH_CHECK_ERROR = 7;
        private static const ENCRYPTEDLOCALSTORE_NOT_SUPPORTED_ERROR = 8;
        private static const ENCRYPTEDLOCALSTORE_VERSION_MISMATCH = 9;

        private static const kNullPointerError: uint = 2007;
        private static const kEmptyStringError: uint = 2085;

        public function EncryptedLocalStore() {
            super();
        }

        public static native function get isSupported(): Boolean;

        public static function setItem(name: String, data: ByteArray, stronglyBound: Boolean = false): void {
            checkName(name);
            if (data == null)
                Error.throwError(ArgumentError, kNullPointerError, "data");
            processErrorCode(setItemNative(name, data, stronglyBound));
        }

        // Null for an item never stored and for one of zero bytes alike.
        public static function getItem(name: String): ByteArray {
            checkName(name);
            var data: ByteArray = new ByteArray();
            processErrorCode(getItemNative(name, data));
            return data.length > 0 ? data : null;
        }

        public static function removeItem(name: String): void {
            checkName(name);
            processErrorCode(removeItemNative(name));
        }

        public static function reset(): void {
            processErrorCode(resetNative());
        }

        private static native function setItemNative(name: String, data: ByteArray, stronglyBound: Boolean): uint;
        private static native function getItemNative(name: String, data: ByteArray): uint;
        private static native function removeItemNative(name: String): uint;
        private static native function resetNative(): uint;

        private static function processErrorCode(code: uint): void {
            if (code == 0)
                return;
            if (code == ENCRYPTEDLOCALSTORE_DATABASE_ACCESS_ERROR)
                throw new IOError("EncryptedLocalStore database access error", 0);
            if (code == ENCRYPTEDLOCALSTORE_INTERNAL_ERROR)
                throw new IOError("EncryptedLocalStore internal error", 0);
            if (code == ENCRYPTEDLOCALSTORE_OUTOFMEMORY_ERROR)
                throw new MemoryError("EncryptedLocalStore is out of memory", 0);
            if (code == ENCRYPTEDLOCALSTORE_PUBLISHERIDERROR_SIGINVALID)
                throw new IllegalOperationError("", 0);
            if (code == ENCRYPTEDLOCALSTORE_PUBLISHERIDERROR_PASSEDIN_PUBID)
                throw new Error("EncryptedLocalStore may not use publisher IDs passed in from NDL", 0);
            if (code == ENCRYPTEDLOCALSTORE_APPHASH_COMPUTATION_ERROR)
                throw new IllegalOperationError("An error was encountered while computing the application's digest.", 0);
            if (code == ENCRYPTEDLOCALSTORE_APPHASH_CHECK_ERROR)
                throw new IllegalOperationError("The EncryptedLocalStore item belongs to an app with a different digest.", 0);
            if (code == ENCRYPTEDLOCALSTORE_NOT_SUPPORTED_ERROR)
                throw new IOError("EncryptedLocalStore is not supported on the current platform", 0);
            if (code == ENCRYPTEDLOCALSTORE_VERSION_MISMATCH)
                throw new IOError("EncryptedLocalStore version mismatch", 0);
            throw new Error("general internal error", 0);
        }

        private static function checkName(name: String): void {
            if (name == null)
                Error.throwError(ArgumentError, kNullPointerError, "name");
            if (name.length == 0)
                Error.throwError(ArgumentError, kEmptyStringError, "name");
        }
    }
}
