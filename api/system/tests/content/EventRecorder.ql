package {
    // Notes the load events of a dispatcher, in the order they come.
    public class EventRecorder {
        public var heard: Array = [];

        public function EventRecorder(target: Object) {
            for each (var type: String in ["httpResponseStatus", "open", "progress", "httpStatus", "complete",
                                           "ioError", "securityError"])
                target.addEventListener(type, note);
        }

        private function note(e: Object): void {
            var line: String = e.type;
            if (e.type == "progress")
                line += " " + e.bytesLoaded + "/" + e.bytesTotal;
            else if (e.type == "httpStatus" || e.type == "httpResponseStatus")
                line += " " + e.status;
            else if (e.type == "securityError" || e.type == "ioError")
                line += " " + e.errorID;
            heard.push(line);
        }

        public function text(): String {
            return heard.join(", ");
        }
    }
}
