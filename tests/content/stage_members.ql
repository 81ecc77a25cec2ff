// The stage's own members from its owner: alignment letters read back in
// the order T, B, L, R; quality names taken without case and read back by
// level; the frame rate clamped (NaN keeps it); a stage width of 0 does
// nothing; the colour is opaque; the display-object setters the stage
// does not have raise 2071 and change nothing; the checked child access;
// the accepted orientations and focus directions; and the constants.
package {
    import vantel.display.FocusDirection;
    import vantel.display.Sprite;
    import vantel.display.Stage;
    import vantel.display.StageAlign;
    import vantel.display.StageOrientation;
    import vantel.display.StageQuality;
    import vantel.display.StageScaleMode;
    import vantel.geom.Rectangle;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        private function attempt(what:String, f:Function):void {
            try {
                trace(what + ": " + f());
            } catch (e:Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID);
            }
        }

        public function Main() {
            var s:Stage = stage;
            for each (var a:String in ["tl", "LT", "xyz", "TB", StageAlign.BOTTOM_RIGHT, ""]) {
                s.align = a;
                trace("align " + a + " -> " + s.align);
            }
            attempt("align null", function():* { s.align = null; });

            for each (var q:String in ["best", "AUTOHIGH", "16X16LINEAR", "nonsense", StageQuality.LOW, "Medium"]) {
                s.quality = q;
                trace("quality " + q + " -> " + s.quality);
            }
            attempt("quality null", function():* { s.quality = null; });

            trace("scaleMode " + s.scaleMode);
            s.scaleMode = StageScaleMode.NO_SCALE;
            trace("scaleMode " + s.scaleMode);
            attempt("scaleMode noscale", function():* { s.scaleMode = "noscale"; });
            attempt("scaleMode null", function():* { s.scaleMode = null; });
            trace("scaleMode " + s.scaleMode);

            for each (var r:Number in [0, -5, 5000, 24, NaN]) {
                s.frameRate = r;
                trace("frameRate " + r + " -> " + s.frameRate);
            }

            var width:int = s.stageWidth;
            s.stageWidth = 0;
            trace("stageWidth 0 kept " + (s.stageWidth == width) + ", " + s.stageWidth + "x" + s.stageHeight);

            s.color = 0x123456;
            trace("color 0x" + s.color.toString(16).toUpperCase());

            attempt("x = 5", function():* { s.x = 5; });
            trace("x " + s.x + ", scaleX " + s.scaleX);
            attempt("name = n", function():* { s.name = "n"; });
            attempt("width = 5", function():* { s.width = 5; });
            attempt("mouseLock = true", function():* { s.mouseLock = true; });
            trace("mouseLock " + s.mouseLock + ", numChildren " + s.numChildren);

            attempt("removeChildAt(5)", function():* { return s.removeChildAt(5); });
            attempt("swapChildrenAt(0, 3)", function():* { s.swapChildrenAt(0, 3); });

            attempt("setOrientation unknown", function():* { s.setOrientation(StageOrientation.UNKNOWN); });
            attempt("setOrientation null", function():* { s.setOrientation(null); });
            attempt("setOrientation rotatedLeft", function():* { s.setOrientation("rotatedLeft"); return "taken"; });
            attempt("setAspectRatio square", function():* { s.setAspectRatio("square"); });

            var child:Sprite = new Sprite();
            addChild(child);
            attempt("assignFocus top", function():* { s.assignFocus(child, FocusDirection.TOP); return s.focus == child; });
            attempt("assignFocus TOP", function():* { s.assignFocus(child, "TOP"); });
            attempt("assignFocus null direction", function():* { s.assignFocus(child, null); });
            s.focus = null;
            trace("focus " + s.focus + ", inaccessible " + s.isFocusInaccessible());

            trace("constructor " + s.constructor);
            trace("kInvalidParamError " + Stage.kInvalidParamError);
            trace("colorCorrectionSupport " + s.colorCorrectionSupport + ", contentsScaleFactor " + s.contentsScaleFactor);
            trace("softKeyboardRect " + s.softKeyboardRect + ", same " + (s.softKeyboardRect === s.softKeyboardRect));
            attempt("new Stage", function():* { return new Stage(); });
            // The full-screen source is a copy: changing the rectangle set
            // or read changes nothing on the stage.
            trace("fullScreenSourceRect " + s.fullScreenSourceRect);
            var source:Rectangle = new Rectangle(0.1, 2, 0.3, 4.5);
            s.fullScreenSourceRect = source;
            source.width = 99;
            var read:Rectangle = s.fullScreenSourceRect;
            read.x = 50;
            trace("fullScreenSourceRect " + s.fullScreenSourceRect + ", new on each read " +
                  (s.fullScreenSourceRect != s.fullScreenSourceRect));
            s.fullScreenSourceRect = null;
            trace("fullScreenSourceRect cleared " + s.fullScreenSourceRect);
            s.fullScreenSourceRect = source;
            s.fullScreenSourceRect = new Rectangle(0, 0, -1, 5);
            trace("fullScreenSourceRect after an inverted one " + s.fullScreenSourceRect);
            // No native window shows this stage, and the headless view names
            // no orientations: an empty list, new on each read.
            var orientations:Vector.<String> = s.supportedOrientations;
            trace("nativeWindow " + s.nativeWindow + ", supportedOrientations " + orientations.length +
                  ", new on each read " + (s.supportedOrientations != orientations) + ", stub " +
                  s._supportedOrientations_stubImpl().length);
        }
    }
}
