package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;
    import vantel.events.HTTPStatusEvent;
    import vantel.net.URLRequestHeader;

    // Dispatchers the network side reports HTTP responses to.
    public class HttpStatusScenario {
        public static function listening(): EventDispatcher {
            var d: EventDispatcher = new EventDispatcher();
            d.addEventListener(HTTPStatusEvent.HTTP_RESPONSE_STATUS, function (e: HTTPStatusEvent): void {
                var names: Array = [];
                for each (var h: URLRequestHeader in e.responseHeaders)
                    names.push("[" + h.name + "|" + h.value + "]");
                trace(e, e.responseHeaders.length, names.join(""));
            });
            return d;
        }
        public static function refusing(): EventDispatcher {
            var d: Refusing = new Refusing();
            d.addEventListener(HTTPStatusEvent.HTTP_RESPONSE_STATUS, function (e: Event): void { trace("heard", e); });
            return d;
        }
        public static function shadowing(): EventDispatcher {
            var d: Shadowing = new Shadowing();
            d.addEventListener(HTTPStatusEvent.HTTP_RESPONSE_STATUS, function (e: HTTPStatusEvent): void {
                trace("the handler's event:", e.status);
            });
            return d;
        }
        public static function plain(): EventDispatcher {
            return new EventDispatcher();
        }
        public static function counting(): EventDispatcher {
            var d: EventDispatcher = new EventDispatcher();
            d.addEventListener("data", function (e: Event): void { trace("data:", e); });
            return d;
        }
    }
}

import vantel.events.Event;
import vantel.events.EventDispatcher;

// Its dispatchEvent fails: the status report drops the error.
class Refusing extends EventDispatcher {
    override public function dispatchEvent(event: Event): Boolean {
        throw new Error("refused");
    }
}

// A public member of the handler's name is not the handler.
class Shadowing extends EventDispatcher {
    public function dispatchHttpStatusEvent(status: uint, redirected: Boolean, location: String, headers: String): void {
        trace("not the handler");
    }
}
