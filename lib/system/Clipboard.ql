package vantel.desktop {
    import vantel.events.EventDispatcher;
    import vantel.utils.ByteArray;

    // The data of a copy, cut or drag: the system's general clipboard or a
    // private one. This is the native half's interface; the typed access
    // (formats, setData, getData, deferred data) is written over it.
    [native(cls="ClipboardClass", instance="ClipboardObject", gc="exact", methods="auto")]
    public class Clipboard extends EventDispatcher {
        public static native function get generalClipboard(): Clipboard;

        public native function get formats(): Array;
        public native function clear(): void;
        public native function clearData(format: String): void;
        public native function get alive(): Boolean;
        public native function get canReadContents(): Boolean;
        public native function get canWriteContents(): Boolean;
        public native function getObjectReference(format: String): *;
        public native function putObjectReference(format: String, object: *): void;
        public native function getByteArray(format: String): ByteArray;
        public native function putByteArray(format: String, bytes: ByteArray): void;
        public native function getString(): String;
        public native function putString(string: String): void;
        public native function getHTML(): String;
        public native function putHTML(html: String): void;
        public native function getRTF(): ByteArray;
        public native function putRTF(rtf: ByteArray): void;
        public native function getURL(): String;
        public native function putURL(url: String): void;
        public native function getBitmapData(): *;
        public native function putBitmapData(bitmapData: Object): void;
        public native function getFileList(): Array;
        public native function nativePutFileList(osPaths: Array): void;
        public native function get supportsFilePromise(): Boolean;
        public native function nativeGetFilePromiseList(): *;
        public native function nativePutFilePromiseList(filePromises: Array): void;
        public native function get qvfVersion(): int;
        public native function setHandlerStoringData(storing: Boolean): void;
        public native function nativeSetHandler(format: String, handler: Function): void;
    }
}
