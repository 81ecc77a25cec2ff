package {
    import vantel.errors.SQLError;
    import vantel.events.AsyncErrorEvent;
    import vantel.events.DataEvent;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.events.HTMLUncaughtScriptExceptionEvent;
    import vantel.events.SQLErrorEvent;
    import vantel.events.TextEvent;

    // The data, async, SQL and HTML error events: what they take from their
    // errors, their printed forms and copies, the stack-trace copy rules.
    public class TextErrorEventCases {
        public static function main(): void {
            var e: ErrorEvent = new ErrorEvent(ErrorEvent.ERROR);
            trace(e, e.text === "", e.errorID);
            var mine: MyError = new MyError("mine", false, false, "t", 3);
            trace("subclass copy:", mine.clone() is MyError, mine.clone() is ErrorEvent, ErrorEvent(mine.clone()).errorID);

            var d: DataEvent = new DataEvent(DataEvent.DATA, false, false, "payload");
            trace(d, d.text);
            d.text = "changed";
            trace(d.data);
            d.data = "again";
            trace(d.text, DataEvent(d.clone()).data, DataEvent.UPLOAD_COMPLETE_DATA);

            var thrown: Error = new RangeError("out", 1125);
            var a: AsyncErrorEvent = new AsyncErrorEvent(AsyncErrorEvent.ASYNC_ERROR, false, false, "late", thrown);
            trace(a, a.error === thrown);
            trace(new AsyncErrorEvent("asyncError"), AsyncErrorEvent(a.clone()).error === thrown);

            var sql: SQLError = new SQLError("execute", "no table", "Error #3115", 3115, 2013, null);
            var s: SQLErrorEvent = new SQLErrorEvent(SQLErrorEvent.ERROR, false, false, sql);
            trace(s.text, s.errorID, s.error === sql, SQLErrorEvent(s.clone()).error === sql);
            trace(s);
            var none: SQLErrorEvent = new SQLErrorEvent("error");
            trace(none, none.text === "", none.errorID);
            var quiet: SQLError = new SQLError("open");
            quiet.message = undefined;
            trace("undefined message:", new SQLErrorEvent("error", false, false, quiet).text);

            var trace1: Array = ["f1", "f2"];
            var h: HTMLUncaughtScriptExceptionEvent = new HTMLUncaughtScriptExceptionEvent({stackTrace: trace1});
            var first: Array = h.stackTrace;
            trace1.push("f3");
            trace(h.type, h.bubbles, h.cancelable, first, first === trace1, h.stackTrace === first);
            trace(h);
            var other: Array = ["x"];
            h.stackTrace = other;
            trace(h.stackTrace === other, HTMLUncaughtScriptExceptionEvent(h.clone()).stackTrace);
            trace(new HTMLUncaughtScriptExceptionEvent({}).stackTrace, HTMLUncaughtScriptExceptionEvent.UNCAUGHT_SCRIPT_EXCEPTION);
            try {
                new HTMLUncaughtScriptExceptionEvent({stackTrace: 5});
                trace("no error");
            } catch (err: TypeError) {
                trace("stackTrace not an Array:", err.errorID);
            }
            try {
                new HTMLUncaughtScriptExceptionEvent(null);
                trace("no error");
            } catch (err: TypeError) {
                trace("null exception value:", err.errorID);
            }
        }
    }
}

import vantel.events.ErrorEvent;

class MyError extends ErrorEvent {
    public function MyError(type: String, bubbles: Boolean, cancelable: Boolean, text: String, id: int) {
        super(type, bubbles, cancelable, text, id);
    }
}
