// A four-frame timeline with labels on frames 1 and 3, playing in a loop:
// each label of currentLabels (kept) hears "frameLabel" when the playhead reaches
// its frame, at the target phase, after "frameConstructed" and before
// "exitFrame". A label made by script belongs to no clip and hears
// nothing; a display object cannot listen for "frameLabel".
package {
    import vantel.display.FrameLabel;
    import vantel.display.MovieClip;
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends MovieClip {
        // The labels listened to (a label nobody holds may be collected).
        private var labels: Array = currentLabels;

        public function Main() {
            for each (var label: FrameLabel in labels)
                label.addEventListener(Event.FRAME_LABEL, heard);
            new FrameLabel("a", 1).addEventListener(Event.FRAME_LABEL, heard);
            try {
                new Sprite().addEventListener(Event.FRAME_LABEL, heard);
            } catch (e: TypeError) {
                trace("a sprite: " + e.errorID + " " + e.message);
            }
            addEventListener(Event.ENTER_FRAME, function (e: Event): void { trace("enterFrame " + currentFrame); });
            addEventListener(Event.FRAME_CONSTRUCTED, function (e: Event): void {
                trace("frameConstructed " + currentFrame);
            });
            addEventListener(Event.EXIT_FRAME, function (e: Event): void { trace("exitFrame " + currentFrame); });
        }

        private function heard(e: Event): void {
            var label: FrameLabel = FrameLabel(e.target);
            trace("frameLabel " + label.name + "@" + label.frame + " at frame " + currentFrame + " phase " +
                  e.eventPhase + " current target " + (e.currentTarget == label));
        }
    }
}
