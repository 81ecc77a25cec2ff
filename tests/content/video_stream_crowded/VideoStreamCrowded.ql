// Every channel of the mix taken by a silent generated sound, then a
// stream file appended to a stream shown in a Video: the stream's sound
// finds no channel, so it plays on silent while its pictures show. The
// trace tells how many sounds play and whether one more found a channel.
package {
    import vantel.utils.ByteArray;

    public class StreamBytes extends ByteArray {}
}

package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.SampleDataEvent;
    import vantel.media.Sound;
    import vantel.media.SoundChannel;
    import vantel.media.Video;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class Main extends Sprite {
        private var ns: NetStream;
        private var video: Video;
        private var frames: int = 0;
        private var channels: Array = [];

        public function Main() {
            for (var i: int = 0; i < 32; ++i) {
                var sound: Sound = new Sound();
                sound.addEventListener(SampleDataEvent.SAMPLE_DATA, silence);
                var channel: SoundChannel = sound.play();
                if (channel) channels.push(channel);
            }
            var extra: Sound = new Sound();
            extra.addEventListener(SampleDataEvent.SAMPLE_DATA, silence);
            trace("sounds playing " + channels.length + " one more " + extra.play());
            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            ns = new NetStream(nc);
            video = new Video(160, 120);
            addChild(video);
            video.attachNetStream(ns);
            ns.bufferTime = 1;
            ns.play(null);
            ns.appendBytes(new StreamBytes());
            ns.appendBytesAction("endSequence");
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                ++frames;
                trace("frame " + frames + " time " + ns.time + " video " + video.videoWidth + "x" +
                      video.videoHeight);
            });
        }

        private function silence(e: SampleDataEvent): void {
            for (var i: int = 0; i < 2048; ++i) {
                e.data.writeFloat(0);
                e.data.writeFloat(0);
            }
        }
    }
}
