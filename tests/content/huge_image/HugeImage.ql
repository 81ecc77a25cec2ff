// A content file of 2 MB whose image symbols declare 16,384 x 16,384
// pixels (a lossless bitmap over 2 MB of data and a progressive JPEG of a
// few hundred bytes), beside a small image and a shape that play as usual.
// The player refuses the huge sizes (its bitmap size rule for the root
// content's version) and the rest of the content plays.
package {
    import vantel.display.BitmapData;

    public class Huge extends BitmapData {
        public function Huge() { super(0, 0); }
    }
}

package {
    import vantel.display.BitmapData;

    public class HugeJpeg extends BitmapData {
        public function HugeJpeg() { super(0, 0); }
    }
}

package {
    import vantel.display.BitmapData;

    public class Small extends BitmapData {
        public function Small() { super(0, 0); }
    }
}

package {
    import vantel.display.Bitmap;
    import vantel.display.BitmapData;
    import vantel.display.MovieClip;
    import vantel.events.Event;

    public class Main extends MovieClip {
        private var frames: int = 0;

        function make(name: String, kind: Class): void {
            try {
                var b: BitmapData = new kind();
                trace(name + ": " + b.width + " x " + b.height + ", pixel " + b.getPixel32(1, 1).toString(16));
            } catch (e: Error) {
                trace(name + ": " + e.errorID + " " + e.message);
            }
        }

        public function Main() {
            make("huge", Huge);
            make("huge jpeg", HugeJpeg);
            make("small", Small);
            var small: Small = new Small();
            addChild(new Bitmap(small));
            trace("children " + numChildren + ", pixel " + small.getPixel32(0, 0).toString(16));
            addEventListener(Event.ENTER_FRAME, function (e: Event): void {
                frames++;
                trace("frame " + frames + " at " + currentFrame + " of " + totalFrames);
            });
        }
    }
}
