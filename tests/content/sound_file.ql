// A sound loaded from a file beside the content on the virtual clock:
// "open", "progress", "id3" and "complete" in that order, its bytes
// growing to the whole file, heard through the mixer (sound_wav_check.py
// hears it in the WAV) to its end; a missing file beside it ends in
// "ioError" 2032.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.events.ProgressEvent;
    import vantel.media.Sound;
    import vantel.media.SoundChannel;
    import vantel.net.URLRequest;

    public class Main extends Sprite {
        private var sound:Sound = new Sound();
        private var seen:Array = [];
        private var loaded:Array = [];

        private function note(type:String):void {
            if (seen.indexOf(type) < 0) seen.push(type);
        }

        public function Main() {
            sound.addEventListener(Event.OPEN, function(e:Event):void { note("open"); });
            sound.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {
                note("progress");
                loaded.push(e.bytesLoaded);
            });
            sound.addEventListener("id3", function(e:Event):void { note("id3"); });
            sound.addEventListener(Event.COMPLETE, function(e:Event):void {
                note("complete");
                trace("events in order: " + seen.join(" "));
                var grew:Boolean = loaded.length >= 2;
                for (var i:int = 1; i < loaded.length; i++) if (loaded[i] < loaded[i - 1]) grew = false;
                trace("bytes grew: " + grew + ", loaded " + sound.bytesLoaded + " of " + sound.bytesTotal);
                trace("id3: " + sound.id3.songName + ", " + sound.id3.artist);
            });
            sound.load(new URLRequest("sound_url.mp3"));
            var channel:SoundChannel = sound.play();
            channel.addEventListener(Event.SOUND_COMPLETE, function(e:Event):void {
                trace("played to the end: " + Math.round(channel.position / 100) / 10 + " s");
                var missing:Sound = new Sound();
                missing.addEventListener(Event.OPEN, function(e:Event):void { trace("missing: open"); });
                missing.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                    trace("missing: ioError " + e.errorID);
                });
                missing.load(new URLRequest("no_such_sound.mp3"));
            });
        }
    }
}
