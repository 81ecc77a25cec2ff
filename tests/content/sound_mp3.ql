// An MP3 sound linked to a class plays through the player's mixer: its
// length, its "soundComplete" in the first frame past the end of its half
// second (after that frame's scripts), and its position then. sound_wav_check.py compares what the mixer wrote with
// sox's decoding of the file.
package {
    import vantel.media.Sound;

    public class Song extends Sound {}
}

package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.media.Sound;
    import vantel.media.SoundChannel;

    public class Main extends Sprite {
        private var frame:int = 1;

        public function Main() {
            var song:Sound = new Song();
            trace("length " + song.length);
            var channel:SoundChannel = song.play();
            channel.addEventListener(Event.SOUND_COMPLETE, function(e:Event):void {
                trace("complete after frame " + frame + " at " + channel.position);
            });
            addEventListener(Event.ENTER_FRAME, function(e:Event):void {
                frame++;
            });
        }
    }
}
