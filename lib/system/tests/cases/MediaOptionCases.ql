package {
    import vantel.media.CameraPosition;
    import vantel.media.MicrophoneEnhancedMode;
    import vantel.media.MicrophoneEnhancedOptions;

    public class MediaOptionCases {
        public static function main(): void {
            var o: MicrophoneEnhancedOptions = new MicrophoneEnhancedOptions();
            trace("new", o.mode, o.echoPath, o.nonLinearProcessing, o.autoGain, o.isVoiceDetected);
            // Only the five mode names are kept, compared as they are.
            o.mode = "headset";
            trace("headset", o.mode);
            for each (var refused: * in ["HEADSET", "", null, "speakermute"]) {
                o.mode = refused;
                trace("refused", refused, o.mode);
            }
            o.mode = MicrophoneEnhancedMode.OFF;
            trace("off", o.mode);
            // Only 128 and 256 are echo paths.
            o.echoPath = 256;
            trace("256", o.echoPath);
            for each (var path: int in [0, 129, 512, -128]) {
                o.echoPath = path;
                trace("refused", path, o.echoPath);
            }
            o.echoPath = 128;
            o.autoGain = true;
            o.nonLinearProcessing = false;
            o.isVoiceDetected = 42;
            trace("set", o.echoPath, o.autoGain, o.nonLinearProcessing, o.isVoiceDetected);
            o.isVoiceDetected = -7;
            trace("voice", o.isVoiceDetected);
            trace("modes", MicrophoneEnhancedMode.FULL_DUPLEX, MicrophoneEnhancedMode.HALF_DUPLEX,
                  MicrophoneEnhancedMode.HEADSET, MicrophoneEnhancedMode.SPEAKER_MUTE, MicrophoneEnhancedMode.OFF);
            trace("positions", CameraPosition.FRONT, CameraPosition.BACK, CameraPosition.UNKNOWN);
        }
    }
}
