// Sounds loaded from URLs of a loopback peer while they arrive: an MP3
// with an ID3v2.3 tag at its start and an ID3v1 tag at its end, sent with
// a pause in the middle, hears "open", "progress", "id3" and "complete"
// in that order (a second "id3" for the tag at the end), its bytes
// growing to the whole file, and plays before the rest has come; a
// redirect to the other loopback name completes, and the sound's URL then
// reads as that site's root only; a missing file ends in "ioError" 2032
// with no "open"; a POST with a body and a header of its own reaches the
// peer as the request gave them; a header of its own for another site,
// or a file uploaded there, end in "securityError" 2170 and 2049 and are
// never sent. sound_wav_check.py hears the first sound
// in the WAV.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.IOErrorEvent;
    import vantel.events.ProgressEvent;
    import vantel.events.SecurityErrorEvent;
    import vantel.media.Sound;
    import vantel.media.SoundChannel;
    import vantel.net.URLLoader;
    import vantel.net.URLRequest;
    import vantel.net.URLRequestHeader;

    public class Main extends Sprite {
        private var streamed:Sound = new Sound();
        private var channel:SoundChannel;
        private var seen:Array = [];
        private var loaded:Array = [];
        private var id3s:int = 0;
        private var played:Boolean = false;
        private var loadsDone:Boolean = false;

        private function note(type:String):void {
            if (seen.indexOf(type) < 0) seen.push(type);
        }

        private function watch(s:Sound, name:String, next:Function):void {
            s.addEventListener(Event.OPEN, function(e:Event):void { trace(name + ": open"); });
            s.addEventListener(Event.COMPLETE, function(e:Event):void {
                trace(name + ": complete, url " + s.url + ", inaccessible " + s.isURLInaccessible);
                next();
            });
            s.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
                trace(name + ": ioError " + e.errorID);
                next();
            });
            s.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
                trace(name + ": securityError " + e.errorID);
                next();
            });
        }

        public function Main() {
            streamed.addEventListener(Event.OPEN, function(e:Event):void { note("open"); });
            streamed.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {
                note("progress");
                loaded.push(e.bytesLoaded);
            });
            streamed.addEventListener("id3", function(e:Event):void {
                note("id3");
                if (++id3s == 1)
                    trace("id3 at the start: " + streamed.id3.songName + ", " + streamed.id3.artist + ", " +
                          streamed.id3.album);
            });
            streamed.addEventListener(Event.COMPLETE, function(e:Event):void {
                note("complete");
                trace("events in order: " + seen.join(" "));
                trace("id3 events: " + id3s);
                var grew:Boolean = loaded.length > 2;
                for (var i:int = 1; i < loaded.length; i++) if (loaded[i] < loaded[i - 1]) grew = false;
                trace("bytes grew: " + grew + ", loaded " + streamed.bytesLoaded + " of " + streamed.bytesTotal);
                trace("playing before the whole file came: " + (channel != null && channel.position > 0));
                trace("length " + Math.round(streamed.length / 100) / 10 + " s, url " + streamed.url);
                redirected();
            });
            streamed.load(new URLRequest("/stream/sound_url.mp3?at=14000&pause=1500"));
            trace("buffering at the start: " + streamed.isBuffering);
            channel = streamed.play();
            channel.addEventListener(Event.SOUND_COMPLETE, function(e:Event):void {
                trace("played to the end: " + Math.round(channel.position / 100) / 10 + " s");
                played = true;
                finish();
            });
        }

        private function redirected():void {
            var s:Sound = new Sound();
            watch(s, "redirected", missing);
            s.load(new URLRequest("/moved?to=/files/sound_url.mp3"));
        }

        private function missing():void {
            var s:Sound = new Sound();
            watch(s, "missing", posted);
            s.load(new URLRequest("/files/no_such_sound.mp3"));
        }

        private function posted():void {
            var r:URLRequest = new URLRequest("/record");
            r.method = "POST";
            r.data = "a=1&b=2";
            r.requestHeaders = [new URLRequestHeader("X-Sound", "yes")];
            var s:Sound = new Sound();
            watch(s, "posted", elsewhere);
            s.load(r);
        }

        // Headers of its own for another site, whose policy allows none.
        private function elsewhere():void {
            var r:URLRequest = new URLRequest(loaderInfo.url.replace("127.0.0.1", "localhost")
                                              .replace("/files/sound_url.qvf", "/record"));
            r.requestHeaders = [new URLRequestHeader("X-Sound", "elsewhere")];
            var s:Sound = new Sound();
            watch(s, "headers elsewhere", uploaded);
            s.load(r);
        }

        // A file uploaded to another site, whose policy allows none.
        private function uploaded():void {
            var r:URLRequest = new URLRequest(loaderInfo.url.replace("127.0.0.1", "localhost")
                                              .replace("/files/sound_url.qvf", "/record"));
            r.method = "POST";
            r.contentType = "multipart/form-data; boundary=AaB03x";
            r.data = "--AaB03x\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\nx\r\n" +
                     "--AaB03x--\r\n";
            var s:Sound = new Sound();
            watch(s, "upload elsewhere", recorded);
            s.load(r);
        }

        private function recorded():void {
            var loader:URLLoader = new URLLoader();
            loader.addEventListener(Event.COMPLETE, function(e:Event):void {
                for each (var line:String in String(loader.data).split("\n")) {
                    var lower:String = line.toLowerCase();
                    if (lower.indexOf("post ") == 0 || lower.indexOf("x-sound") == 0 || lower.indexOf("body:") == 0)
                        trace("the peer read: " + line);
                }
                loadsDone = true;
                finish();
            });
            loader.load(new URLRequest("/recorded"));
        }

        private function finish():void {
            if (played && loadsDone) trace("done");
        }
    }
}
