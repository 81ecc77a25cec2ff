package vantel.events {
    import vantel.net.URLRequestHeader;

    // The base of every object that sends events. Registration and the
    // propagation through capture, target and bubble phases are native
    // (EventDispatcherObject); dispatchEvent adds the protection against an
    // event that was dispatched before: such an event goes out as a clone.
    [native(cls="EventDispatcherClass", instance="EventDispatcherObject", gc="exact", methods="auto")]
    public class EventDispatcher implements IEventDispatcher {
        // target, when given, is what events of this dispatcher name as their
        // target.
        public function EventDispatcher(target: IEventDispatcher = null) {
            ctor(target);
        }

        private native function ctor(target: IEventDispatcher): void;

        public function toString(): String {
            return Object.prototype.toString.call(this);
        }

        public native function addEventListener(type: String, listener: Function, useCapture: Boolean = false, priority: int = 0, useWeakReference: Boolean = false): void;
        public native function removeEventListener(type: String, listener: Function, useCapture: Boolean = false): void;

        public function dispatchEvent(event: Event): Boolean {
            if (event.target != null)
                return dispatchEventFunction(event.clone());
            return dispatchEventFunction(event);
        }

        public native function hasEventListener(type: String): Boolean;
        public native function willTrigger(type: String): Boolean;
        private native function dispatchEventFunction(event: Event): Boolean;

        // The outcome of an HTTP response, from the player's network side:
        // an "httpResponseStatus" event with the final URL and one header
        // per "name: value" line of headers (lines end in CR LF). Errors
        // while the headers are read or the event is dispatched are
        // dropped; the event then goes nowhere.
        private function dispatchHttpStatusEvent(status: uint, redirected: Boolean, responseLocation: String, headers: String): void {
            var httpStatusEvent: HTTPStatusEvent = new HTTPStatusEvent(HTTPStatusEvent.HTTP_RESPONSE_STATUS, false, false, status, redirected);
            httpStatusEvent.responseURL = responseLocation;
            var headerArray: Array = headers.split("\r\n");
            var parseResponseHeader: Function = function (line: *, index: int, array: Array): void {
                var text: String = line;
                var colon: int = text.indexOf(":");
                if (colon < 0) return;
                httpStatusEvent.responseHeaders.push(new URLRequestHeader(text.substring(0, colon), trimHeaderValue(text.substring(colon + 1))));
            };
            try {
                headerArray.forEach(parseResponseHeader);
                dispatchEvent(httpStatusEvent);
            } catch (e: *) {
            }
        }

        // value without its leading and trailing spaces and tabs (no other
        // character counts as white space here).
        private static function trimHeaderValue(value: String): String {
            var start: uint = 0;
            var end: uint = value.length;
            while (start < end && (value.charCodeAt(start) == 32 || value.charCodeAt(start) == 9))
                start++;
            while (start < end && (value.charCodeAt(end - 1) == 32 || value.charCodeAt(end - 1) == 9))
                end--;
            return value.substring(start, end);
        }
    }
}
