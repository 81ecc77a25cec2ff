package {
    import vantel.media.H264Level;
    import vantel.media.H264Profile;
    import vantel.media.H264VideoStreamSettings;
    import vantel.media.VideoCodec;
    import vantel.media.VideoStreamSettings;
    import vantel.net.NetConnection;
    import vantel.net.NetStream;

    public class VideoSettingsCases {
        private static function show(label: String, s: VideoStreamSettings): void {
            trace(label, s.width, s.height, s.fps, s.bandwidth, s.quality, s.keyFrameInterval, s.codec);
        }

        private static function attempt(label: String, f: Function): void {
            try {
                f();
                trace(label, "no error");
            } catch (e: Error) {
                trace(label, e);
            }
        }

        public static function main(): void {
            var s: VideoStreamSettings = new VideoStreamSettings();
            show("new", s);
            for each (var mode: Array in [[0, 2000, 75], [-1, -1, -1], [640, 480, NaN], [-5, 10, -0.5]]) {
                s.setMode(mode[0], mode[1], mode[2]);
                show("setMode " + mode, s);
            }
            for each (var quality: Array in [[-3, 150], [1000000, -1]]) {
                s.setQuality(quality[0], quality[1]);
                show("setQuality " + quality, s);
            }
            for each (var interval: int in [0, 500, -1]) {
                s.setKeyFrameInterval(interval);
                show("setKeyFrameInterval " + interval, s);
            }

            var h: H264VideoStreamSettings = new H264VideoStreamSettings();
            show("new H.264", h);
            trace("profile and level", h.profile, h.level);
            var pairs: Array = [["MAIN", "3.1"], ["main", "1B"], ["main", "3.0"], ["high", "3.1"], [null, "3.1"],
                                ["main", null], ["baseline", "5.1"]];
            for each (var pair: Array in pairs) {
                attempt("setProfileLevel " + pair[0] + " " + pair[1], function (): void {
                    h.setProfileLevel(pair[0], pair[1]);
                });
                trace("  stored", h.profile, h.level);
            }

            trace("codecs", VideoCodec.H264AVC, VideoCodec.SORENSON, VideoCodec.VP6);
            trace("profiles", H264Profile.BASELINE, H264Profile.MAIN);
            trace("levels", H264Level.LEVEL_1, H264Level.LEVEL_1B, H264Level.LEVEL_1_1, H264Level.LEVEL_1_2,
                  H264Level.LEVEL_1_3, H264Level.LEVEL_2, H264Level.LEVEL_2_1, H264Level.LEVEL_2_2, H264Level.LEVEL_3,
                  H264Level.LEVEL_3_1, H264Level.LEVEL_3_2, H264Level.LEVEL_4, H264Level.LEVEL_4_1, H264Level.LEVEL_4_2,
                  H264Level.LEVEL_5, H264Level.LEVEL_5_1);

            // The stream keeps no outgoing settings here.
            var nc: NetConnection = new NetConnection();
            nc.connect(null);
            var ns: NetStream = new NetStream(nc);
            ns.videoStreamSettings = h;
            trace("videoStreamSettings", ns.videoStreamSettings);
        }
    }
}
