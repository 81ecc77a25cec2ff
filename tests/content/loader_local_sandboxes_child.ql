// The movie loader_local_sandboxes and loader_local_sandboxes_same load
// from beside them (document class LocalMovie): its constructor says it
// ran and in which sandbox. Played on its own, Main makes one.
package {
    import vantel.display.Sprite;
    import vantel.system.Security;

    public class LocalMovie extends Sprite {
        public function LocalMovie() {
            trace("the loaded movie runs, sandbox " + Security.sandboxType);
        }
    }
}

package {
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            addChild(new LocalMovie());
        }
    }
}
