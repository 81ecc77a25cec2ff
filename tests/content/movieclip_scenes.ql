// Scenes A (frames 1-3), B (4-5) and C (6-7), with the labels a2, b2 and
// c2 on the second frame of each: frames and labels are counted within a
// scene, names are looked up in the scene asked for or the current one.
package {
    import vantel.display.MovieClip;
    import vantel.display.Scene;

    public class Main extends MovieClip {
        public function Main() {
            stop();
            where("start");
            go(2, "B");
            go(1, null);
            go(2, "B");
            go(1, "C");
            go(2, "B");
            go("b2", null);
            go("a2", null);
            go("c2", "C");
            go(1, "Nowhere");
            go(1, "A");
            go(99, "A");
            gotoAndStop(1, "B");
            trace("first frame of B: currentLabel " + currentLabel + " currentFrameLabel " + currentFrameLabel);
            nextScene();
            where("nextScene from B");
            nextScene();
            where("nextScene in the last scene");
            trace("  isPlaying " + isPlaying);
            gotoAndStop(2, "C");
            prevScene();
            where("prevScene from C");
            gotoAndStop(3, "A");
            prevScene();
            where("prevScene in the first scene");
            var all:Array = scenes;
            for each (var s:Scene in all) {
                var text:String = "";
                for each (var l:* in s.labels) text += " " + l.name + "@" + l.frame;
                trace("scene " + s.name + " numFrames " + s.numFrames + " labels" + text);
            }
            trace("scenes twice are new objects " + (scenes[0] != scenes[0]));
        }

        private function go(frame:Object, scene:String):void {
            var call:String = "gotoAndStop(" + frame + ", " + scene + ")";
            try {
                gotoAndStop(frame, scene);
                where(call);
            } catch (e:Error) {
                trace(call + ": " + e.errorID + " " + e.message);
                where("  still");
            }
        }

        private function where(what:String):void {
            trace(what + ": scene " + currentScene.name + " frame " + currentFrame + " label " + currentLabel);
        }
    }
}
