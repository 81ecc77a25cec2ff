package vantel.net {
    import vantel.events.EventDispatcher;

    // A bag of properties kept on the device (getLocal) or shared through a
    // server connection (getRemote). The object itself lives in the player's
    // shared-object store; what is written here forwards to it through
    // invoke and invokeWithArgsArray with the store's operation codes.
    [native(cls="SharedObjectClass", instance="SharedObjectObject", gc="exact", methods="auto")]
    public class SharedObject extends EventDispatcher {
        // ---- Operation codes of the store (its table of methods)
        private static const kConnect: uint = 0;
        private static const kSend: uint = 1;
        private static const kFlush: uint = 2;
        private static const kClose: uint = 3;
        private static const kGetSize: uint = 4;
        private static const kSetFps: uint = 5;
        private static const kClear: uint = 6;

        public function SharedObject() {
            super();
        }

        public function connect(myConnection: NetConnection, params: String = null): void {
            if (!invoke(kConnect, myConnection, params)) Error.throwError(Error, 2139);
        }

        public function close(): void {
            invoke(kClose);
        }

        // The flush may make the store's folders; the backup flag they
        // carry is put back as it read before.
        public function flush(minDiskSpace: int = 0): String {
            var before: Boolean = preventBackupImpl;
            var r: * = invoke(kFlush, minDiskSpace);
            if (r === undefined) r = null;
            if (r == true) {
                if (preventBackupImpl != before) preventBackupImpl = before;
                return SharedObjectFlushStatus.FLUSHED;
            }
            if (r == "pending") return SharedObjectFlushStatus.PENDING;
            Error.throwError(Error, 2130);
            return null;
        }

        public function get size(): uint {
            var n: int = invoke(kGetSize);
            return uint(n);
        }

        public function set fps(updatesPerSecond: Number): void {
            invoke(kSetFps, updatesPerSecond);
        }

        public function send(...rest): void {
            invokeWithArgsArray(kSend, rest);
        }

        public function clear(): void {
            invoke(kClear);
        }

        public function setProperty(propertyName: String, value: Object = null): void {
            if (data[propertyName] != value) {
                data[propertyName] = value;
                setDirty(propertyName);
            }
        }

        [API("689")]
        public static function get preventBackup(): Boolean {
            return preventBackupImpl;
        }
        [API("689")]
        public static function set preventBackup(value: Boolean): void {
            preventBackupImpl = value;
        }

        public native function get data(): Object;
        public native function get objectEncoding(): uint;
        public native function set objectEncoding(version: uint): void;
        public native function get client(): Object;
        public native function set client(object: Object): void;
        public native function setDirty(propertyName: String): void;
        public static native function deleteAll(url: String): int;
        public static native function getDiskUsage(url: String): int;
        public static native function getLocal(name: String, localPath: String = null,
                                               secure: Boolean = false): SharedObject;
        public static native function getRemote(name: String, remotePath: String = null, persistence: Object = false,
                                                secure: Boolean = false): SharedObject;
        public static native function get defaultObjectEncoding(): uint;
        public static native function set defaultObjectEncoding(version: uint): void;

        private static native function get preventBackupImpl(): Boolean;
        private static native function set preventBackupImpl(value: Boolean): void;
        private native function invoke(code: uint, ...rest): *;
        private native function invokeWithArgsArray(code: uint, args: Array): *;
    }
}
