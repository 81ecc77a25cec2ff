// An asynchronous connection to an in-memory database: outcomes in
// submission order (commit right after begin passes its checks), a
// responder's result and status functions, a failure nobody hears (the
// console line only), one "cancel" event for two cancels, then the close;
// the content exits once it is delivered.
package {
    import vantel.data.SQLConnection;
    import vantel.desktop.NativeApplication;
    import vantel.display.Sprite;
    import vantel.errors.SQLError;
    import vantel.events.SQLErrorEvent;
    import vantel.events.SQLEvent;
    import vantel.net.Responder;

    public class Main extends Sprite {
        private var c: SQLConnection = new SQLConnection();
        private var savepoints: int = 0;

        public function Main() {
            for each (var type: String in [SQLEvent.BEGIN, SQLEvent.COMMIT, SQLEvent.ROLLBACK,
                                           SQLEvent.SET_SAVEPOINT, SQLEvent.RELEASE_SAVEPOINT, SQLEvent.DETACH])
                c.addEventListener(type, onEvent);
            c.addEventListener(SQLEvent.CANCEL, onCancel);
            c.addEventListener(SQLEvent.CLOSE, onClose);
            c.addEventListener(SQLEvent.OPEN, onOpen);
            c.openAsync();
        }

        // The requests go out once the database is open.
        private function onOpen(e: SQLEvent): void {
            c.begin();
            c.commit();
            c.setSavepoint("a");
            c.releaseSavepoint("a");
            c.begin(null, new Responder(function (e: SQLEvent): void {
                trace("responder result " + e.type);
            }));
            c.rollback();
            c.detach("nowhere", new Responder(null, function (e: SQLError): void {
                trace("responder status " + e.errorID + " " + e.operation + " " + e.details);
            }));
            // Nobody hears this one: the console line only. The listener
            // comes with the savepoint after it.
            c.detach("unheard");
            c.setSavepoint("mark");
            c.detach("heard");
            c.setSavepoint("last");
            trace("all submitted");
        }

        private function onEvent(e: SQLEvent): void {
            trace("event " + e.type);
            if (e.type != SQLEvent.SET_SAVEPOINT) return;
            savepoints++;
            if (savepoints == 2)
                c.addEventListener(SQLErrorEvent.ERROR, onError);
            if (savepoints == 3) {
                c.releaseSavepoint("last");
                c.cancel();
                c.cancel();
            }
        }

        private function onError(e: SQLErrorEvent): void {
            trace("error event " + e.error.errorID + " " + e.error.operation + " " + e.error.details);
        }

        private function onCancel(e: SQLEvent): void {
            trace("event cancel, inTransaction " + c.inTransaction);
            c.close();
        }

        private function onClose(e: SQLEvent): void {
            trace("event close, connected " + c.connected);
            NativeApplication.nativeApplication.exit(0);
        }
    }
}
