// Frame scripts of a timeline of eight frames: a goto inside one is only
// recorded and carried out when it returns, the last one recorded wins, a
// script that throws stops the clip until it is played again. Two placed
// clips: "kid" of three frames plays by itself, "one" has a single frame.
package {
    import vantel.display.MovieClip;
    import vantel.events.Event;

    public class Main extends MovieClip {
        public var kid:MovieClip;
        public var one:MovieClip;
        private var ticks:int = 0;

        public function Main() {
            trace("kid plays by itself: isPlaying " + kid.isPlaying + " totalFrames " + kid.totalFrames);
            one.play();
            trace("one frame after play: isPlaying " + one.isPlaying);
            kid.stop();
            trace("kid after stop: isPlaying " + kid.isPlaying);
            kid.play();
            addFrameScript(0, frame1, 1, frame2, 3, frame4, 4, frame5, 6, frame7);
            addEventListener(Event.ENTER_FRAME, onEnterFrame);
            for each (var args:Array in [[], [0], [0, frame1, 1]]) {
                try {
                    addFrameScript.apply(this, args);
                } catch (e:Error) {
                    trace("addFrameScript with " + args.length + ": " + e.errorID + " " + e.message);
                }
            }
        }

        private function frame1():void {
            trace("frame 1 script: " + currentFrame);
            nextFrame();
            nextFrame();
            trace("  after two nextFrame: frame " + currentFrame);
        }

        private function frame2():void {
            trace("frame 2 script: " + currentFrame);
            gotoAndStop(7);
            gotoAndPlay(4);
            trace("  after gotoAndStop(7), gotoAndPlay(4): frame " + currentFrame);
        }

        private function frame4():void {
            trace("frame 4 script: " + currentFrame + " isPlaying " + isPlaying);
        }

        private function frame5():void {
            trace("frame 5 script throws");
            throw new Error("frame 5 failed");
        }

        private function frame7():void {
            trace("frame 7 script: " + currentFrame);
            addFrameScript(6, null);
            stop();
        }

        private function onEnterFrame(e:Event):void {
            ticks++;
            trace("tick " + ticks + ": frame " + currentFrame + " isPlaying " + isPlaying);
            if (ticks == 3) play();
            if (ticks == 5) {
                trace("  back to frame 1, then to frame 7");
                gotoAndStop(1);
                gotoAndStop(7);
            }
        }
    }
}
