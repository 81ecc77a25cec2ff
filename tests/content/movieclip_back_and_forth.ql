// A two-frame button clip shown pressed and then released, as the game's
// buttons are on a press and a release: going back to frame 1 rebuilds the
// clip's children from its first frame, yet the clip, its script object,
// what script code set on it and the child both frames share stay.
package {
    import vantel.display.DisplayObject;
    import vantel.display.MovieClip;

    public class Main extends MovieClip {
        public var btn:MovieClip;

        public function Main() {
            btn.stop();
            btn.tabIndex = 4;
            btn.note = "kept";
            var clip:MovieClip = btn;
            var face:DisplayObject = btn.getChildByName("face");
            trace("frame " + btn.currentFrame + " children " + btn.numChildren + " face " + (face != null));
            btn.gotoAndStop(2);
            var glow:DisplayObject = btn.getChildByName("glow");
            trace("frame " + btn.currentFrame + " children " + btn.numChildren + " glow " + (glow != null) +
                  " same face " + (btn.getChildByName("face") == face));
            btn.gotoAndStop(1);
            trace("frame " + btn.currentFrame + " children " + btn.numChildren + " glow " +
                  (btn.getChildByName("glow") != null) + " glow parent " + (glow.parent == null ? "none" : "btn"));
            trace("same clip " + (btn == clip) + " same face " + (btn.getChildByName("face") == face) +
                  " tabIndex " + btn.tabIndex + " note " + btn.note + " name " + btn.name);
            btn.gotoAndStop(2);
            trace("pressed again: children " + btn.numChildren + " same face " + (btn.getChildByName("face") == face));
        }
    }
}
