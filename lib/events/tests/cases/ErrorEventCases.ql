package {
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.events.EventDispatcher;
    import vantel.events.IOErrorEvent;
    import vantel.events.SecurityErrorEvent;
    import vantel.events.TextEvent;
    import vantel.events.UncaughtErrorEvent;
    import vantel.events.UncaughtErrorEvents;

    // The error events' printed forms and copies, and what becomes of an
    // error event nobody hears: its report goes to the error display.
    public class ErrorEventCases {
        public static function main(): void {
            var t: TextEvent = new TextEvent(TextEvent.TEXT_INPUT, true, true, "abc");
            trace(t, t.clone());
            var io: IOErrorEvent = new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, "file gone", 2032);
            trace(io, io.clone() is IOErrorEvent, io.errorID);
            trace(new SecurityErrorEvent(SecurityErrorEvent.SECURITY_ERROR).clone());
            var u: UncaughtErrorEvent = new UncaughtErrorEvent();
            trace(u, u.error, u.text == "", u.errorID);
            var v: UncaughtErrorEvent = new UncaughtErrorEvent("uncaughtError", true, true, io);
            trace(v.clone() is UncaughtErrorEvent, UncaughtErrorEvent(v.clone()).error == io);
            trace(new UncaughtErrorEvents() is EventDispatcher);

            var d: EventDispatcher = new EventDispatcher();
            trace("unheard ioError:", d.dispatchEvent(new IOErrorEvent("ioError", false, false, "file gone")));
            trace("unheard error without text:", d.dispatchEvent(new ErrorEvent("error", false, false, null)));
            trace("unheard plain event:", d.dispatchEvent(new Event("ioError")));
            d.addEventListener("ioError", function (e: Event): void { trace("heard", e); });
            trace("heard ioError:", d.dispatchEvent(new IOErrorEvent("ioError", false, false, "quiet")));
        }
    }
}
