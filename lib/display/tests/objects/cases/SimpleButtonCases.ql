package {
    import vantel.display.DisplayObject;
    import vantel.display.DisplayObjectContainer;
    import vantel.display.SimpleButton;
    import vantel.display.Sprite;
    import vantel.display.Stage;
    import vantel.events.Event;

    public class SimpleButtonCases {
        public static var theStage: Stage;

        static function named(n: String): Sprite {
            var s: Sprite = new Sprite();
            s.name = n;
            return s;
        }

        static function shown(b: SimpleButton): String {
            var out: Array = [];
            for each (var o: DisplayObject in [b.upState, b.overState, b.downState, b.hitTestState])
                out.push(o == null ? "-" : o.name + (o.stage != null ? "*" : ""));
            return out.join(" ");
        }

        public static function main(): void {
            var empty: SimpleButton = new SimpleButton();
            trace("empty " + shown(empty));
            var up: Sprite = named("up"), over: Sprite = named("over"), down: Sprite = named("down"), hit: Sprite = named("hit");
            up.addEventListener(Event.ADDED_TO_STAGE, function(e: Event): void { trace("  up added to stage"); });
            up.addEventListener(Event.REMOVED, function(e: Event): void { trace("  up removed"); });
            var b: SimpleButton = new SimpleButton(up, over, down, hit);
            // The up state is the button's child from the first frame.
            trace("built " + shown(b) + " up's parent is no container " + (up.parent == null));
            theStage.addChild(b);
            trace("on stage " + shown(b));
            var up2: Sprite = named("up2");
            b.upState = up2;
            trace("new up " + shown(b) + " up2 on stage " + (up2.stage == theStage));
            b.downState = named("down2");
            trace("new down, still up " + shown(b));
            b.upState = b;
            trace("up is the button itself " + (b.upState == b));
            b.upState = null;
            trace("up null " + shown(b));
            theStage.removeChild(b);
        }
    }
}
