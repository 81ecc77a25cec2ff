// A native process. What this build has of it: whether a file can be
// started as one, which the registered process-launch handlers decide.
package vantel.desktop {
    import vantel.events.EventDispatcher;
    import vantel.filesystem.File;

    [native(cls="NativeProcessClass", instance="EventDispatcherObject", gc="exact", methods="auto")]
    public class NativeProcess extends EventDispatcher {
        public function NativeProcess() {
            super();
        }

        public static native function isValidExecutable(file: File): Boolean;
    }
}
