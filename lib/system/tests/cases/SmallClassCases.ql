package {
    import vantel.system.ImageDecodingPolicy;
    import vantel.system.TouchscreenType;
    import vantel.ui.GameInput;
    import vantel.ui.GameInputDevice;
    import vantel.utils.Endian;

    public class SmallClassCases {
        public static function main(): void {
            trace(Endian.BIG_ENDIAN, Endian.LITTLE_ENDIAN, TouchscreenType.FINGER, TouchscreenType.STYLUS,
                  TouchscreenType.NONE, ImageDecodingPolicy.ON_DEMAND, ImageDecodingPolicy.ON_LOAD);
            // The constants are read-only, also through a computed name.
            var enumeration: Object = Endian;
            try {
                enumeration["BIG_ENDIAN"] = "x";
                trace("assigned");
            } catch (e: ReferenceError) {
                trace("ReferenceError", e.errorID, Endian.BIG_ENDIAN);
            }
            // No game controllers: any index gives null, without a range error.
            trace(GameInput.numDevices, GameInput.isSupported, GameInput.getDeviceAt(0), GameInput.getDeviceAt(5),
                  GameInput.getDeviceAt(-1), GameInputDevice.MAX_BUFFER_SIZE);
        }
    }
}
