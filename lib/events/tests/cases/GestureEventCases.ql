package {
    import vantel.events.GestureEvent;
    import vantel.events.GesturePhase;
    import vantel.events.PressAndTapGestureEvent;
    import vantel.events.TransformGestureEvent;

    // Gesture events from script: the defaults (local points 0, not NaN),
    // the printed forms without eventPhase, the clones and the NaN
    // positions.
    public class GestureEventCases {
        public static function main(): void {
            var g: GestureEvent = new GestureEvent(GestureEvent.GESTURE_TWO_FINGER_TAP);
            trace(g.bubbles, g.phase, g.localX, g.localY, g.stageX, g.stageY);
            trace(g);
            var t: TransformGestureEvent = new TransformGestureEvent(TransformGestureEvent.GESTURE_ZOOM);
            trace(t.scaleX, t.scaleY, t.rotation, t.offsetX, t.offsetY);
            t.phase = GesturePhase.UPDATE;
            trace(t);
            var z: TransformGestureEvent = new TransformGestureEvent("gestureSwipe", true, false, GesturePhase.ALL,
                                                                     1, 2, 1.5, 2.5, 30, -1, 0, true);
            var zc: TransformGestureEvent = TransformGestureEvent(z.clone());
            trace("clone:", zc.phase, zc.localX, zc.localY, zc.scaleX, zc.scaleY, zc.rotation, zc.offsetX,
                  zc.offsetY, zc.ctrlKey);
            var p: PressAndTapGestureEvent = new PressAndTapGestureEvent("gesturePressAndTap", true, false,
                                                                         GesturePhase.BEGIN, 1, 2, 3, 4);
            var pc: PressAndTapGestureEvent = PressAndTapGestureEvent(p.clone());
            trace("clone:", pc.phase, pc.localX, pc.localY, pc.tapLocalX, pc.tapLocalY);
            trace(pc);
            p.tapLocalY = NaN;
            g.localX = NaN;
            trace("NaN:", p.tapStageX, p.tapStageY, g.stageX, g.stageY);
        }
    }
}
