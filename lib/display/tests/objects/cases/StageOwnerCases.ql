package {
    import vantel.display.Sprite;
    import vantel.display.Stage;
    import vantel.display.StageScaleMode;
    import vantel.events.Event;

    // Code of a site that may not access the root content, which owns the
    // stage: the owner-checked members raise 2070 and change nothing, the
    // others answer.
    public class StageOwnerCases {
        public static var theStage: Stage;

        static function attempt(label: String, f: Function): void {
            try {
                trace(label + ": " + f());
            } catch (e: Error) {
                trace(label + ": " + e.errorID + " " + e.name);
            }
        }

        public static function main(): void {
            var s: Stage = theStage;
            var child: Sprite = new Sprite();
            try {
                s.scaleMode;
            } catch (e: Error) {
                trace(e.message);
            }
            attempt("get scaleMode", function (): * { return s.scaleMode; });
            attempt("set scaleMode", function (): * { s.scaleMode = StageScaleMode.NO_SCALE; });
            attempt("get stageWidth", function (): * { return s.stageWidth; });
            attempt("set fullScreenSourceRect", function (): * { s.fullScreenSourceRect = null; });
            attempt("get align", function (): * { return s.align; });
            attempt("get quality", function (): * { return s.quality; });
            attempt("set frameRate", function (): * { s.frameRate = 5; });
            attempt("set color", function (): * { s.color = 0x123456; });
            attempt("addChild", function (): * { return s.addChild(child); });
            trace("child added: " + (child.parent != null));
            attempt("addEventListener", function (): * {
                s.addEventListener(Event.ENTER_FRAME, function (e: Event): void {});
            });
            attempt("numChildren", function (): * { return s.numChildren; });
            attempt("width", function (): * { return s.width; });
            attempt("requireOwnerPermissions", function (): * { s.requireOwnerPermissions(); });
            attempt("get frameRate", function (): * { return s.frameRate >= 0; });
            attempt("get focus", function (): * { return s.focus; });
            attempt("get color", function (): * { return s.color.toString(16); });
            attempt("get orientation", function (): * { return s.orientation; });
            attempt("get scaleX", function (): * { return s.scaleX; });
            attempt("setOrientation", function (): * { s.setOrientation("default"); return "taken"; });
        }
    }
}
