// Buttons built from their characters (button_states.json): each state
// holds objects of its own for the records that name it, one object as
// itself and several in a new Sprite ordered by depth (equal depths in
// record order); a record naming the button itself or an
// unknown character adds nothing; the up state shows at once, for a placed
// button and for one script makes from the symbol alike. A button whose
// record list is empty gets empty Sprites; the constructor's arguments
// replace only the states they give.
package {
    import vantel.display.DisplayObject;
    import vantel.display.MovieClip;
    import vantel.display.Shape;
    import vantel.display.SimpleButton;
    import vantel.display.Sprite;

    public class Main extends MovieClip {
        public var knob: Knob;
        public var bare: SimpleButton;

        function describe(label: String, b: SimpleButton): void {
            var down: Sprite = b.downState as Sprite;
            trace(label + ": up " + b.upState + " width " + b.upState.width + ", over width " + b.overState.width +
                  ", hit " + b.hitTestState + " width " + b.hitTestState.width + " apart " + (b.hitTestState != b.upState) + ", down " + b.downState + " of " +
                  down.numChildren + " (" + down.getChildAt(0).width + " then " + down.getChildAt(1).width +
                  " at x " + down.getChildAt(1).x + ")");
            // What a button shows is on the stage with it (its states have no
            // container for a parent).
            if (b.stage == null) addChild(b);
            trace(label + ": shows up " + (b.upState.stage == stage) + ", others off " +
                  (b.overState.stage == null && b.downState.stage == null && b.hitTestState.stage == null));
        }

        public function Main() {
            trace("placed is Knob " + (knob is Knob) + ", x " + knob.x);
            describe("placed", knob);
            describe("made", new Knob());
            trace("empty records: up " + bare.upState + " of " + Sprite(bare.upState).numChildren +
                  ", distinct " + (bare.upState != bare.overState) + ", shown " + (bare.upState.stage == stage));
            var mine: Shape = new Shape();
            var given: Knob = new Knob(mine);
            addChild(given);
            trace("given up kept " + (given.upState == mine) + ", over from records " + (given.overState is Shape) +
                  ", shows given " + (mine.stage == stage));
            var plain: SimpleButton = new SimpleButton();
            trace("plain: up " + plain.upState + ", over " + plain.overState);
            var four: SimpleButton = new SimpleButton(new Sprite(), new Sprite(), new Sprite(), new Sprite());
            addChild(four);
            trace("four sprites: shows up " + (four.upState.stage == stage) + ", others off " +
                  (four.overState.stage == null && four.downState.stage == null && four.hitTestState.stage == null));
        }
    }
}

package {
    import vantel.display.SimpleButton;
    import vantel.display.DisplayObject;

    public class Knob extends SimpleButton {
        public function Knob(up: DisplayObject = null) {
            super(up);
        }
    }
}
