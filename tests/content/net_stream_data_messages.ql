// Data messages of appended bytes, then a file made by ffmpeg (Spark and
// PCM, net_stream_decode.qvd) from their last time on: the names the engine keeps ("send",
// "onStatus") reach neither the client nor an event; the first
// "onMetaData" names the size, a second one leaves it; "|RtmpSampleAccess"
// is the stream's own; every other message calls the client and is posted
// as "mediaTypeData"; an "onPlayStatus" with "NetStream.Play.Complete" in
// mid-stream is held until the end has played.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.NetDataEvent;
    import vantel.events.NetStatusEvent;
    import vantel.media.Video;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;
    import vantel.net.URLLoader;
    import vantel.net.URLLoaderDataFormat;
    import vantel.net.URLRequest;
    import vantel.utils.ByteArray;

    public class Main extends Sprite {
        private var ns: NetStream;
        private var video: Video;

        public function Main() {
            var loader: URLLoader = new URLLoader();
            loader.dataFormat = URLLoaderDataFormat.BINARY;
            loader.addEventListener(Event.COMPLETE, function(e: Event): void {
                play(loader.data as ByteArray);
            });
            loader.load(new URLRequest("net_stream_decode.qvd"));
        }

        private function play(file: ByteArray): void {
            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            ns = new NetStream(nc);
            video = new Video(100, 100);
            addChild(video);
            video.attachNetStream(ns);
            ns.client = {
                onMetaData: function(info: Object): void {
                    trace("client onMetaData: video " + video.videoWidth + "x" + video.videoHeight);
                },
                onCuePoint: function(info: Object): void { trace("client onCuePoint " + info.name); },
                onPlayStatus: function(info: Object): void {
                    trace("client onPlayStatus " + info.code + ", played to the end: " + (ns.time > 1.8));
                },
                send: function(... rest): void { trace("client send"); },
                onStatus: function(... rest): void { trace("client onStatus"); }
            };
            ns.client["|RtmpSampleAccess"] = function(... rest): void { trace("client sample access"); };
            ns.addEventListener(NetDataEvent.MEDIA_TYPE_DATA, function(e: NetDataEvent): void {
                trace("mediaTypeData " + e.info.handler + " at " + e.timestamp + " with " + e.info.args.length);
            });
            ns.addEventListener(NetStatusEvent.NET_STATUS, function(e: NetStatusEvent): void {
                if (e.info.code != "NetStream.Video.DimensionChange") trace("status " + e.info.code);
            });
            ns.bufferTime = 1;
            ns.play(null);
            var bytes: ByteArray = new ByteArray();
            bytes.writeUTFBytes("QVD");
            bytes.writeByte(1);
            bytes.writeByte(5);
            bytes.writeUnsignedInt(9);
            bytes.writeUnsignedInt(0);
            tag(bytes, 0, ["onMetaData", {width: 320, height: 240, framerate: 10}]);
            tag(bytes, 0, ["send", "reserved"]);
            tag(bytes, 0, ["onStatus", {code: "reserved"}]);
            tag(bytes, 0, ["onMetaData", {width: 640, height: 480}]);
            tag(bytes, 0, ["|RtmpSampleAccess", true, false]);
            tag(bytes, 0, ["onPlayStatus", {code: "NetStream.Play.Complete", level: "status"}]);
            tag(bytes, 500, ["onCuePoint", {name: "half a second"}]);
            ns.appendBytes(bytes);
            ns.appendBytesAction("endSequence");
            // Two frames later the file's own tags follow from the last
            // time on, its header and first size field left out.
            var frames: int = 0;
            addEventListener(Event.ENTER_FRAME, function(e: Event): void {
                if (++frames != 2) return;
                trace("the file follows: video " + video.videoWidth + "x" + video.videoHeight);
                var rest: ByteArray = new ByteArray();
                rest.writeBytes(file, 13);
                ns.appendBytesAction("resetSeek");
                ns.appendBytes(rest);
                ns.appendBytesAction("endSequence");
            });
        }

        // A data tag of the values in the older encoding.
        private function tag(out: ByteArray, time: int, values: Array): void {
            var body: ByteArray = new ByteArray();
            body.objectEncoding = 0;
            for each (var v: Object in values) body.writeObject(v);
            out.writeByte(18);
            out.writeByte(body.length >> 16);
            out.writeShort(body.length & 0xFFFF);
            out.writeByte(time >> 16);
            out.writeShort(time & 0xFFFF);
            out.writeByte(0);
            out.writeByte(0);
            out.writeShort(0);
            out.writeBytes(body);
            out.writeUnsignedInt(11 + body.length);
        }
    }
}
