package {
    import vantel.utils.ByteArray;

    // Notes the events of a socket, in the order they come.
    public class SocketRecorder {
        public var heard: Array = [];

        public function SocketRecorder(target: Object) {
            for each (var type: String in ["connect", "socketData", "outputProgress", "close", "ioError",
                                           "securityError", "data"])
                target.addEventListener(type, note);
        }

        private function note(e: Object): void {
            var line: String = e.type;
            if (e.type == "socketData")
                line += " " + e.bytesLoaded + "/" + e.bytesTotal;
            else if (e.type == "outputProgress")
                line += " " + e.bytesPending + "/" + e.bytesTotal;
            else if (e.type == "data")
                line += " " + e.srcAddress + " " + e.data.length;
            else if (e.type == "securityError" || e.type == "ioError")
                line += " " + e.errorID + " " + e.text;
            heard.push(line);
        }

        public function text(): String {
            return heard.join(", ");
        }

        public function newBytes(): ByteArray {
            return new ByteArray();
        }

        public function clear(): void {
            heard = [];
        }
    }
}
