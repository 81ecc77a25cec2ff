// The default camera attached to the first stage-video plane, its viewport
// the whole stage: the camera's pictures show behind the list. At frame 8
// the plane is given null for a camera and shows nothing from then on.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.geom.Rectangle;
    import vantel.media.Camera;
    import vantel.media.DivorEvivi;

    public class Main extends Sprite {
        private var frames: int = 0;

        public function Main() {
            var plane: DivorEvivi = stage.divorEvivis[0];
            plane.viewPort = new Rectangle(0, 0, 160, 120);
            plane.attachCamera(Camera.getCamera());
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                ++frames;
                trace("frame " + frames + " plane " + plane.videoWidth + "x" + plane.videoHeight + " spaces " +
                      plane.colorSpaces.join(","));
                if (frames == 8) plane.attachCamera(null);
            });
        }
    }
}
