package vantel.media {
    import vantel.events.ErrorEvent;
    import vantel.events.EventDispatcher;
    import vantel.events.TimerEvent;
    import vantel.utils.Timer;

    // The device's own camera, for one picture or one clip: "complete"
    // with a MediaPromise, "cancel", or "error".
    [native(cls="CameraUIClass", instance="CameraUIObject", gc="exact", methods="auto")]
    public class CameraUI extends EventDispatcher {
        private static const kInvalidParamError: uint = 2004;
        private static const kFeatureNotAvailableError: uint = 2014;

        private var errorTimer: Timer = null;

        public function CameraUI() {
            super();
        }

        public static native function get isSupported(): Boolean;

        public function launch(requestedMediaType: String): void {
            if (requestedMediaType === MediaType.IMAGE || requestedMediaType === MediaType.VIDEO)
                internalLaunch(requestedMediaType);
            else
                Error.throwError(ArgumentError, kInvalidParamError);
        }

        private native function internalLaunch(requestedMediaType: String): void;

        // An unavailable camera reported 20 ms later; one timer, restarted.
        private function handleUnavailableFeature(): void {
            if (errorTimer == null) {
                errorTimer = new Timer(20, 1);
                errorTimer.addEventListener(TimerEvent.TIMER, fireUnavailableError, false, 0, false);
            }
            errorTimer.reset();
            errorTimer.start();
        }

        private function fireUnavailableError(e: TimerEvent): void {
            dispatchEvent(new ErrorEvent(ErrorEvent.ERROR, false, false, "unavailable", kFeatureNotAvailableError));
        }
    }
}
