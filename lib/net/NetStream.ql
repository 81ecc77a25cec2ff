package vantel.net {
    import vantel.events.EventDispatcher;
    import vantel.events.NetStatusEvent;
    import vantel.media.Camera;
    import vantel.media.Microphone;
    import vantel.media.SoundTransform;
    import vantel.media.VideoStreamSettings;
    import vantel.utils.ByteArray;

    // One media stream carried by a NetConnection: played from a server or
    // a file, published, or fed with bytes made by script. The stream lives
    // in the native half; what is written here forwards to the stream's
    // handler through invoke and invokeWithArgsArray with its operation
    // codes, or sends a named command through call.
    [native(cls="NetStreamClass", instance="NetStreamObject", gc="exact", methods="auto")]
    public class NetStream extends EventDispatcher {
        public static const DIRECT_CONNECTIONS: String = "directConnections";
        public static const CONNECT_TO_VMS: String = "connectToVMS";

        // ---- Operation codes of the stream's handler
        private static const kClose: uint = 0;
        private static const kAttachAudio: uint = 1;
        private static const kAttachVideo: uint = 2;
        private static const kSend: uint = 3;
        private static const kSetBufferTime: uint = 4;
        private static const kCall: uint = 202;
        private static const kGetTime: uint = 300;
        private static const kGetCurrentFps: uint = 301;
        private static const kGetBufferTime: uint = 302;
        private static const kGetBufferLength: uint = 303;
        private static const kGetLiveDelay: uint = 304;
        private static const kGetBytesLoaded: uint = 305;
        private static const kGetBytesTotal: uint = 306;
        private static const kGetTotalFrames: uint = 307;
        private static const kSetTotalFrames: uint = 308;
        private static const kGetVideoCodecID: uint = 311;
        private static const kSetVideoCodecID: uint = 312;
        private static const kGetAudioCodecID: uint = 313;
        private static const kSetAudioCodecID: uint = 314;
        private static const kGetFarID: uint = 340;
        private static const kGetNearNonce: uint = 341;
        private static const kGetFarNonce: uint = 342;
        private static const kGetInfo: uint = 343;
        private static const kGetMulticastInfo: uint = 344;
        private static const kAttach: uint = 345;
        private static const kGetMaxPauseBufferTime: uint = 400;
        private static const kSetMaxPauseBufferTime: uint = 401;
        private static const kGetBufferTimeMax: uint = 410;
        private static const kSetBufferTimeMax: uint = 411;
        private static const kGetBackBufferTime: uint = 450;
        private static const kSetBackBufferTime: uint = 451;
        private static const kGetBackBufferLength: uint = 452;
        private static const kStep: uint = 453;
        private static const kGetInBufferSeek: uint = 454;
        private static const kSetInBufferSeek: uint = 455;

        public function NetStream(connection: NetConnection, peerID: String = "connectToVMS") {
            super();
            ctor(connection, peerID);
            if (peerID == CONNECT_TO_VMS) connection.call("createStream", new Responder(onResult, onStatus));
        }

        public function attach(connection: NetConnection): void {
            invoke(kAttach, this, connection);
            connection.call("createStream", new Responder(onResult, onStatus));
        }

        public function close(): void {
            invoke(kClose);
        }

        // The microphone's sound goes out on the stream while it publishes;
        // null detaches it.
        public function attachAudio(microphone: Microphone): void {
            invoke(kAttachAudio, microphone);
        }

        // The camera's pictures go out on the stream while it publishes;
        // null detaches it. A snapshot time of 0 or more sends one picture
        // lasting that many milliseconds.
        public function attachCamera(camera: Camera, snapshotMilliseconds: int = -1): void {
            invoke(kAttachVideo, camera, snapshotMilliseconds);
        }

        public function send(handlerName: String, ...rest): void {
            rest.unshift(handlerName);
            invokeWithArgsArray(kSend, rest);
        }

        // Outgoing video settings have no effect on this platform: the
        // stream keeps none.
        public function get videoStreamSettings(): VideoStreamSettings {
            return null;
        }
        public function set videoStreamSettings(settings: VideoStreamSettings): void {
        }

        public function get bufferTime(): Number {
            return Number(invoke(kGetBufferTime));
        }
        public function set bufferTime(value: Number): void {
            invoke(kSetBufferTime, value);
        }
        public function get maxPauseBufferTime(): Number {
            return Number(invoke(kGetMaxPauseBufferTime));
        }
        public function set maxPauseBufferTime(value: Number): void {
            invoke(kSetMaxPauseBufferTime, value);
        }
        public function get backBufferTime(): Number {
            return Number(invoke(kGetBackBufferTime));
        }
        public function set backBufferTime(value: Number): void {
            invoke(kSetBackBufferTime, value);
        }
        public function get inBufferSeek(): Boolean {
            return Boolean(invoke(kGetInBufferSeek));
        }
        public function set inBufferSeek(value: Boolean): void {
            invoke(kSetInBufferSeek, value);
        }
        public function get backBufferLength(): Number {
            return Number(invoke(kGetBackBufferLength));
        }
        public function get bufferTimeMax(): Number {
            return Number(invoke(kGetBufferTimeMax));
        }
        public function set bufferTimeMax(value: Number): void {
            invoke(kSetBufferTimeMax, value);
        }

        public function step(frames: int): void {
            invoke(kStep, this, "step", null, frames);
        }
        public function receiveAudio(flag: Boolean): void {
            call(this, "receiveAudio", null, flag);
        }
        public function receiveVideo(flag: Boolean): void {
            call(this, "receiveVideo", null, flag);
        }
        public function receiveVideoFPS(FPS: Number): void {
            call(this, "receiveVideo", null, FPS);
        }
        public function pause(): void {
            call(this, "pause", null, true, time * 1000);
        }
        public function resume(): void {
            call(this, "pause", null, false, time * 1000);
        }
        public function togglePause(): void {
            call(this, "pause", null, undefined, time * 1000);
        }
        public function seek(offset: Number): void {
            call(this, "seek", null, offset * 1000);
        }
        public function publish(name: String = null, type: String = null): void {
            if (type != null && type.length > 0)
                call(this, "publish", null, name, type);
            else
                call(this, "publish", null, name);
        }

        public function get time(): Number {
            return Number(invoke(kGetTime));
        }
        public function get currentFPS(): Number {
            return Number(invoke(kGetCurrentFps));
        }
        public function get bufferLength(): Number {
            return Number(invoke(kGetBufferLength));
        }
        public function get liveDelay(): Number {
            return Number(invoke(kGetLiveDelay));
        }
        public function get bytesLoaded(): uint {
            return uint(invoke(kGetBytesLoaded));
        }
        public function get bytesTotal(): uint {
            return uint(invoke(kGetBytesTotal));
        }
        public function get decodedFrames(): uint {
            return uint(invoke(kGetTotalFrames));
        }
        public function get videoCodec(): uint {
            return uint(invoke(kGetVideoCodecID));
        }
        public function get audioCodec(): uint {
            return uint(invoke(kGetAudioCodecID));
        }

        // A subscriber is welcome unless the client says otherwise.
        public function onPeerConnect(subscriber: NetStream): Boolean {
            return true;
        }

        // The status function of the "createStream" request.
        private function onStatus(info: *): void {
            dispatchEvent(new NetStatusEvent("status", false, false, info === undefined ? null : Object(info)));
        }

        private function call(stream: NetStream, command: String, responder: Responder, ...rest): void {
            rest.unshift(stream, command, responder);
            invokeWithArgsArray(kCall, rest);
        }

        private static function createOnPlayStatusCompleteObject(): Object {
            var info: Object = new Object();
            info.level = "status";
            info.code = "NetStream.Play.Complete";
            return info;
        }

        public native function dispose(): void;
        public native function play(...rest): void;
        public native function play2(param: NetStreamPlayOptions): void;
        public native function preloadEmbeddedData(param: NetStreamPlayOptions): void;
        public native function appendBytes(bytes: ByteArray): void;
        public native function appendBytesAction(netStreamAppendBytesAction: String): void;
        public native function get soundTransform(): SoundTransform;
        public native function set soundTransform(sndTransform: SoundTransform): void;
        public native function get checkPolicyFile(): Boolean;
        public native function set checkPolicyFile(state: Boolean): void;
        public native function get objectEncoding(): uint;
        public native function get client(): Object;
        public native function set client(object: Object): void;
        public native function get multicastPushNeighborLimit(): Number;
        public native function set multicastPushNeighborLimit(neighbors: Number): void;
        public native function get multicastWindowDuration(): Number;
        public native function set multicastWindowDuration(seconds: Number): void;
        public native function get multicastRelayMarginDuration(): Number;
        public native function set multicastRelayMarginDuration(seconds: Number): void;
        public native function get multicastAvailabilityUpdatePeriod(): Number;
        public native function set multicastAvailabilityUpdatePeriod(seconds: Number): void;
        public native function get multicastFetchPeriod(): Number;
        public native function set multicastFetchPeriod(seconds: Number): void;
        public native function get multicastAvailabilitySendToAll(): Boolean;
        public native function set multicastAvailabilitySendToAll(value: Boolean): void;
        public native function get audioReliable(): Boolean;
        public native function set audioReliable(reliable: Boolean): void;
        public native function get videoReliable(): Boolean;
        public native function set videoReliable(reliable: Boolean): void;
        public native function get dataReliable(): Boolean;
        public native function set dataReliable(reliable: Boolean): void;
        public native function get audioSampleAccess(): Boolean;
        public native function set audioSampleAccess(value: Boolean): void;
        public native function get videoSampleAccess(): Boolean;
        public native function set videoSampleAccess(value: Boolean): void;
        public native function get farID(): String;
        public native function get nearNonce(): String;
        public native function get farNonce(): String;
        public native function get peerStreams(): Array;
        public native function get info(): NetStreamInfo;
        public native function get multicastInfo(): NetStreamMulticastInfo;
        public native function get useHardwareDecoder(): Boolean;
        public native function set useHardwareDecoder(value: Boolean): void;
        [API("680")]
        public native function get useJitterBuffer(): Boolean;
        [API("680")]
        public native function set useJitterBuffer(value: Boolean): void;

        private native function ctor(connection: NetConnection, peerID: String): void;
        private native function onResult(streamId: int): void;
        private native function invoke(code: uint, ...rest): *;
        private native function invokeWithArgsArray(code: uint, args: Array): *;
    }
}
