// A local shared object of application content, played twice in a sandbox of
// the case's own: the first play finds nothing and flushes, the second reads
// what the first kept. Application content keeps its objects in the
// application's own storage folder, so a flush succeeds.
package {
    import vantel.display.Sprite;
    import vantel.net.SharedObject;

    public class Main extends Sprite {
        public function Main() {
            var so: SharedObject = SharedObject.getLocal("prefs");
            trace("stored runs " + so.data.runs + ", best " + so.data.best);
            so.data.runs = (so.data.runs === undefined ? 0 : so.data.runs) + 1;
            so.data.best = [3, 1, 2];
            try {
                trace("flush " + so.flush());
            } catch (e: Error) {
                trace("flush failed " + e.errorID);
            }
            trace("size above 0: " + (so.size > 0));
        }
    }
}
