// At content version 18 a new GroupSpecifier asks for version 2: the
// version option comes first, before the capabilities.
package {
    import vantel.display.Sprite;
    import vantel.net.GroupSpecifier;

    public class Main extends Sprite {
        public function Main() {
            var g: GroupSpecifier = new GroupSpecifier("a");
            trace("new: " + g.toString() + " version " + g.minGroupspecVersion);
            g.routingEnabled = true;
            trace("routing: " + g.toString());
            g.minGroupspecVersion = 300;
            trace("version 300: " + g.toString());
            g.minGroupspecVersion = 1;
            trace("version 1: " + g.toString());
        }
    }
}
