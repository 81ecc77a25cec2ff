// The default camera attached to a Video at the stage's origin: its
// pictures are drawn into the frames (the attached display alone keeps the
// camera capturing). At frame 8 the video is given null for a camera, and
// shows nothing from then on.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.media.Camera;
    import vantel.media.Video;

    public class Main extends Sprite {
        private var camera: Camera = Camera.getCamera();
        private var video: Video = new Video(160, 120);
        private var frames: int = 0;

        public function Main() {
            addChild(video);
            video.attachCamera(camera);
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                ++frames;
                trace("frame " + frames + " video " + video.videoWidth + "x" + video.videoHeight);
                if (frames == 8) video.attachCamera(null);
            });
        }
    }
}
