// SimpleButton's flags: useHandCursor and enabled start true, trackAsMenu
// false for a script-made button; each is stored as set. hitTestState may
// be set to null, which is stored as it stands.
package {
    import vantel.display.*;

    public class Main extends Sprite {
        public function Main() {
            var b: SimpleButton = new SimpleButton();
            trace("defaults:", b.useHandCursor, b.enabled, b.trackAsMenu);
            b.useHandCursor = false;
            b.enabled = false;
            b.trackAsMenu = true;
            trace("set:", b.useHandCursor, b.enabled, b.trackAsMenu);
            b.enabled = true;
            trace("again:", b.useHandCursor, b.enabled, b.trackAsMenu);
            var hit: Sprite = new Sprite();
            b.hitTestState = hit;
            trace("hit:", b.hitTestState == hit);
            b.hitTestState = null;
            trace("hit null:", b.hitTestState);
        }
    }
}
