// Application content under the runtime the player starts for it: one
// NativeApplication with the descriptor's identity and the runtime's
// version, its idle mode and exit flag, the device's capabilities as the
// shell stand-in fills them (its default profile, the view of --size as the
// screen), and the activity lines of the events file reaching the
// application's listeners (each change once).
package {
    import vantel.desktop.NativeApplication;
    import vantel.desktop.SystemIdleMode;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.system.Capabilities;

    public class Main extends Sprite {
        public function Main() {
            var app: NativeApplication = NativeApplication.nativeApplication;
            trace("one object: " + (app != null && app === NativeApplication.nativeApplication));
            trace("id " + app.applicationID + " | publisher '" + app.publisherID + "' | runtime " +
                  app.runtimeVersion + " patch " + app.runtimePatchLevel);
            app.systemIdleMode = SystemIdleMode.KEEP_AWAKE;
            trace("idle " + app.systemIdleMode + ", autoExit " + app.autoExit);
            trace("os " + Capabilities.os + " | manufacturer " + Capabilities.manufacturer);
            trace("version " + Capabilities.version + " | playerType " + Capabilities.playerType +
                  " | cpu " + Capabilities.cpuArchitecture);
            trace("screen " + Capabilities.screenResolutionX + "x" + Capabilities.screenResolutionY + " at " +
                  Capabilities.screenDPI + " dpi, color " + Capabilities.screenColor + ", touch " +
                  Capabilities.touchscreenType);
            trace("server string starts " + Capabilities.serverString.substr(0, 12));
            for each (var type: String in [Event.DEACTIVATE, Event.ACTIVATE])
                app.addEventListener(type, heard);
        }

        private function heard(e: Event): void {
            trace(e.type + " to the application, target " + (e.target === NativeApplication.nativeApplication) +
                  ", idle " + NativeApplication.nativeApplication.systemIdleMode);
            NativeApplication.nativeApplication.systemIdleMode =
                e.type == Event.DEACTIVATE ? SystemIdleMode.NORMAL : SystemIdleMode.KEEP_AWAKE;
        }
    }
}
