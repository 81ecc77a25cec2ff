// The default camera in a Video at the stage's origin with loopback on: at
// the lowest quality the Video shows the picture as the camera's stream
// would carry it, coded and decoded again. At frame 10 loopback goes off
// and the Video shows the captured picture again. Each change of the
// codec the camera's preview is shown with is told as a "renderState".
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.media.Camera;
    import vantel.events.VideoEvent;
    import vantel.media.Video;

    public class Main extends Sprite {
        private var camera: Camera = Camera.getCamera();
        private var video: Video = new Video(160, 120);
        private var frames: int = 0;

        public function Main() {
            camera.setQuality(0, 1);
            camera.setLoopback(true);
            trace("loopback " + camera.loopback + " quality " + camera.quality);
            addChild(video);
            video.addEventListener(VideoEvent.RENDER_STATE, function(e: VideoEvent): void {
                trace("renderState " + e.status + " codec " + e.codecInfo + " loopback " + camera.loopback);
            });
            video.attachCamera(camera);
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                ++frames;
                trace("frame " + frames + " video " + video.videoWidth + "x" + video.videoHeight);
                if (frames == 10) {
                    camera.setLoopback(false);
                    trace("loopback " + camera.loopback);
                }
            });
        }
    }
}
