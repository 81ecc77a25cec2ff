// An Accelerometer's "update" listeners run in the code context of the code
// that made the object: a listener of the library's own (Security.allowDomain,
// whose code names no context of its own) finds the application's security
// context and refuses application content (SecurityError 3207), instead of
// finding none (2000).
package {
    import vantel.display.Sprite;
    import vantel.events.AccelerometerEvent;
    import vantel.events.UncaughtErrorEvent;
    import vantel.sensors.Accelerometer;
    import vantel.system.Security;

    public class Main extends Sprite {
        private var motion: Accelerometer = new Accelerometer();

        public function Main() {
            loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR,
                                                            function (e: UncaughtErrorEvent): void {
                trace("update listener: " + e.error.name + " " + e.error.errorID);
                e.preventDefault();
            });
            motion.addEventListener(AccelerometerEvent.UPDATE, Security.allowDomain);
        }
    }
}
