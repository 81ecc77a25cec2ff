// Sounds linked to classes play through the player's mixer on the virtual
// clock (30 frames a second, 1,470 sound frames each): a natural end raises
// "soundComplete" once, in the first frame past the sound's 100 ms (after
// that frame's scripts); a loop at volume 0.3 plays until it is stopped; a
// channel stopped early never completes, and its position stays what was
// last read before the stop; it plays under the mixer's transform of 0.5.
// sound_wav_check.py checks what the mixer wrote.
package {
    import vantel.media.Sound;

    public class Tone extends Sound {}
}

package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.media.Sound;
    import vantel.media.SoundChannel;
    import vantel.media.SoundMixer;
    import vantel.media.SoundTransform;

    public class Main extends Sprite {
        private var frame:int = 1;
        private var tone:Sound;
        private var loop:SoundChannel;
        private var early:SoundChannel;

        public function Main() {
            tone = new Tone();
            trace("length " + tone.length);
            var once:SoundChannel = tone.play();
            trace("frame 1: playing " + (once != null) + " at " + once.position);
            once.addEventListener(Event.SOUND_COMPLETE, function(e:Event):void {
                trace("frame " + frame + ": complete at " + once.position + ", target " + (e.target == once));
                loop = tone.play(0, 2147483647, new SoundTransform(0.3));
                trace("loop volume " + loop.soundTransform.volume);
                loop.addEventListener(Event.SOUND_COMPLETE, function(e:Event):void {
                    trace("the loop completed");
                });
            });
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e:Event):void {
            frame++;
            if (frame == 13) {
                var before:Number = loop.position;
                loop.stop();
                trace("frame 13: the loop at " + before + ", after stop " + loop.position);
            } else if (frame == 20) {
                SoundMixer.soundTransform = new SoundTransform(0.5);
                trace("frame 20: every sound at " + SoundMixer.soundTransform.volume);
                early = tone.play();
                early.addEventListener(Event.SOUND_COMPLETE, function(e:Event):void {
                    trace("the early channel completed");
                });
            } else if (frame == 22) {
                early.stop();
                trace("frame 22: stopped before any read, at " + early.position);
                early.stop();
            } else if (frame == 30) {
                trace("frame 30: positions " + loop.position + " " + early.position);
            }
        }
    }
}
