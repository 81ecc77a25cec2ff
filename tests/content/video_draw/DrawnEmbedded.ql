// The root timeline (given with --timeline) places a video character at
// the stage's origin and shows one more of its embedded frames each frame.
// Each frame the video is drawn into a bitmap of its size, shown by a
// Bitmap just right of it: the bitmap must hold the picture the video
// shows.
package {
    import vantel.display.Bitmap;
    import vantel.display.BitmapData;
    import vantel.display.DisplayObject;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.media.Video;

    public class Main extends Sprite {
        private var shown: Bitmap = new Bitmap();

        public function Main() {
            addEventListener(Event.EXIT_FRAME, drawVideo);
        }

        private function drawVideo(e: Event): void {
            var video: Video = null;
            for (var i: int = 0; i < numChildren; ++i)
                if (getChildAt(i) is Video) video = getChildAt(i) as Video;
            if (!video) return;
            var picture: BitmapData = new BitmapData(int(video.width), int(video.height), false, 0xFF00FF);
            picture.draw(video);
            shown.bitmapData = picture;
            shown.x = video.width;
            if (!shown.parent) addChild(shown);
        }
    }
}
