// The root timeline (given with --timeline) places a video character whose
// frames are embedded in the content and shows one more of them each frame.
// Each frame the script sends the root somewhere (back, forward over a key
// frame, forward inside a run), stops it, moves it while stopped, then
// plays it on; the trace tells the frame each render shows.
package {
    import vantel.display.MovieClip;
    import vantel.events.Event;

    public class Main extends MovieClip {
        private var frames: int = 0;

        public function Main() {
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                frames++;
                if (frames == 1) gotoAndStop(5);
                else if (frames == 2) gotoAndStop(2);
                else if (frames == 3) gotoAndStop(9);
                else if (frames == 4) gotoAndStop(11);
                else if (frames == 5) stop();
                else if (frames == 6) gotoAndStop(4);
                else if (frames == 7) play();
                trace("shows " + currentFrame);
            });
        }
    }
}
