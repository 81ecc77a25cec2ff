// A second window under the shell, whose player renders in software: one
// asking for the GPU is refused with IllegalOperationError 1508; "auto" and
// "direct" do not conflict; the script constructor leaves a later window
// alone.
package {
    import vantel.display.NativeWindow;
    import vantel.display.NativeWindowInitOptions;
    import vantel.display.Sprite;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        public function Main() {
            for each (var mode: String in ["gpu", "auto", "direct"]) {
                var options: NativeWindowInitOptions = new NativeWindowInitOptions();
                options.renderMode = mode;
                var window: NativeWindow = new NativeWindow(options);
                try {
                    window._init(options, false);
                    trace(mode + ": accepted");
                } catch (e: Error) {
                    trace(mode + ": " + getQualifiedClassName(e) + " " + e.errorID);
                }
            }
        }
    }
}
