// Application content played by the device shell (qlplay --shell): the
// bundle made around the file gives the application its identity and
// descriptor, the one NativeApplication answers as this platform does, the
// events file's key and mouse lines reach script as an attached keyboard and
// mouse give them, and its activity lines pass through the application's
// lifecycle.
package {
    import vantel.desktop.NativeApplication;
    import vantel.desktop.SystemIdleMode;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.KeyboardEvent;
    import vantel.events.MouseEvent;
    import vantel.system.Security;

    public class Main extends Sprite {
        public function Main() {
            var app: NativeApplication = NativeApplication.nativeApplication;
            trace("sandbox " + Security.sandboxType + " | id " + app.applicationID + " | publisher '" +
                  app.publisherID + "'");
            var ns: Namespace = app.applicationDescriptor.namespace();
            trace("descriptor " + ns.uri + " content " + app.applicationDescriptor.ns::initialWindow.ns::content);
            app.systemIdleMode = SystemIdleMode.KEEP_AWAKE;
            trace("idle " + app.systemIdleMode);
            try {
                app.systemIdleMode = "KeepAwake";
            } catch (e: ArgumentError) {
                trace("KeepAwake: " + e.errorID + ", idle still " + app.systemIdleMode);
            }
            trace("autoExit " + app.autoExit);
            app.autoExit = false;
            trace("autoExit set false: " + app.autoExit + " | openedWindows " + app.openedWindows.length +
                  " | activeWindow " + app.activeWindow + " | idle time " + app.timeSinceLastUserInput +
                  " | copy " + app.copy());
            for each (var type: String in [Event.DEACTIVATE, Event.ACTIVATE])
                app.addEventListener(type, function (e: Event): void { trace(e.type + " to the application"); });
            var button: Sprite = new Sprite();
            button.name = "button";
            button.graphics.beginFill(0x336699);
            button.graphics.drawRect(0, 0, 200, 100);
            button.graphics.endFill();
            addChild(button);
            addEventListener(MouseEvent.MOUSE_DOWN, function (e: MouseEvent): void {
                trace("mouseDown on " + e.target.name + " at " + e.stageX + "," + e.stageY);
            });
            addEventListener(Event.ADDED_TO_STAGE, function (e: Event): void {
                stage.addEventListener(KeyboardEvent.KEY_DOWN, function (k: KeyboardEvent): void {
                    trace("keyDown " + k.keyCode + " char " + k.charCode);
                });
            });
        }
    }
}
