// Going to frames by number, numeric text and label on a timeline of six
// frames without scenes; the labels are those of its frame-label tags.
package {
    import vantel.display.MovieClip;
    import vantel.display.Scene;

    public class Main extends MovieClip {
        public function Main() {
            stop();
            var targets:Array = [3, 0, -5, "3", " 4 ", "+2", "3x", "2.5", 2.5, null, "", 99, "0x10"];
            for each (var f:* in targets) {
                try {
                    gotoAndStop(f);
                    trace("gotoAndStop(" + show(f) + "): frame " + currentFrame + " label " + currentFrameLabel);
                } catch (e:Error) {
                    trace("gotoAndStop(" + show(f) + "): " + e.errorID + " " + e.message + " (frame " + currentFrame + ")");
                }
            }
            try {
                gotoAndPlay(1, "A");
            } catch (e:Error) {
                trace("scene without scene data: " + e.errorID + " " + e.message);
            }
            trace("totalFrames " + totalFrames + " framesLoaded " + framesLoaded);
            var scene:Scene = currentScene;
            trace("scenes " + scenes.length + " current scene '" + scene.name + "' numFrames " + scene.numFrames);
            var labels:Array = scene.labels;
            var text:String = "";
            for each (var l:* in labels) text += " " + l.name + "@" + l.frame;
            trace("labels" + text);
            trace("currentLabels new on each read " + (currentLabels != currentLabels) + " same length " + (currentLabels.length == currentLabels.length));
            gotoAndStop(2);
            trace("at 2 currentLabel " + currentLabel + " currentFrameLabel " + currentFrameLabel);
            gotoAndPlay(2);
            trace("gotoAndPlay(2) isPlaying " + isPlaying);
            nextFrame();
            trace("nextFrame: frame " + currentFrame + " isPlaying " + isPlaying);
            play();
            trace("play isPlaying " + isPlaying);
            prevFrame();
            trace("prevFrame: frame " + currentFrame + " isPlaying " + isPlaying);
            gotoAndStop(6);
            play();
            trace("play on the last frame: frame " + currentFrame + " isPlaying " + isPlaying);
            stop();
            trace("stop isPlaying " + isPlaying);
        }

        private static function show(f:*):String {
            return f is String ? "\"" + f + "\"" : String(f);
        }
    }
}
