// The run ends while a sound still loads (its peer pauses for five
// seconds in the middle of the file, the run lasts a second): the load
// stops with the player and the sound goes with the content, nothing of
// either reached after the player is gone.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.media.Sound;
    import vantel.net.URLRequest;

    public class Main extends Sprite {
        public function Main() {
            var s:Sound = new Sound();
            s.addEventListener(Event.OPEN, function(e:Event):void { trace("open"); });
            s.addEventListener(Event.COMPLETE, function(e:Event):void { trace("complete"); });
            s.load(new URLRequest("/stream/sound_url.mp3?at=14000&pause=5000"));
            s.play();
            trace("loading");
        }
    }
}
