// A database connection is for application content only: remote content
// gets SecurityError 3205; the class itself answers isSupported.
package {
    import vantel.data.SQLConnection;
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            trace("isSupported " + SQLConnection.isSupported);
            try {
                new SQLConnection();
                trace("constructed");
            } catch (e: Error) {
                trace(e.name + " " + e.errorID + " " + e.message);
            }
        }
    }
}
