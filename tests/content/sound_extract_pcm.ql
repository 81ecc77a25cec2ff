// Sound.extract of samples a script loaded with loadPCMFromByteArray: it
// delivers the frames the data holds and then ends (0), also from a start
// past the data; a start inside the data delivers the rest.
package {
    import vantel.display.Sprite;
    import vantel.media.Sound;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        public function Main() {
            var samples:ByteArray = new ByteArray();
            for (var i:int = 0; i < 1000; i++) {
                samples.writeShort(i);
                samples.writeShort(-i);
            }
            samples.position = 0;
            var sound:Sound = new Sound();
            sound.loadPCMFromByteArray(samples, 1000, "short", true, 44100);
            var out:ByteArray = new ByteArray();
            var got:Array = [];
            for (var call:int = 0; call < 4; call++) got.push(sound.extract(out, 400));
            trace("in calls of 400: " + got.join(" ") + ", " + out.length + " bytes");
            trace("from 990: " + sound.extract(new ByteArray(), 400, 990));
            trace("from 5000: " + sound.extract(new ByteArray(), 400, 5000));
        }
    }
}
