// Without a sampler and without a debugger: the sampler's answers are
// neutral and tracing levels read 0; the sample classes and Trace as
// content sees them.
package {
    import vantel.display.Sprite;
    import vantel.sampler.*;
    import vantel.trace.Trace;

    public class Main extends Sprite {
        public function Main() {
            trace("count", getSampleCount(), "size", getSize(1.5), getSize(new Sprite()));
            trace("samples", getSamples(), "names", getMemberNames(this));
            startSampling();
            trace("after start", getSampleCount());
            Trace.setLevel(Trace.METHODS, Trace.FILE);
            Trace.setLevel(3);
            trace("levels", Trace.getLevel(Trace.FILE), Trace.getLevel());
            Trace.setListener(function (): void {});
            trace("listener", Trace.getListener());
            trace("constants", Trace.OFF, Trace.METHODS, Trace.METHODS_WITH_ARGS, Trace.METHODS_AND_LINES,
                  Trace.METHODS_AND_LINES_WITH_ARGS, Trace.FILE, Trace.LISTENER);
            try {
                new Trace();
            } catch (e: Error) {
                trace("new Trace", e.errorID, e.message);
            }
            trace("isGetterSetter without a sampler", isGetterSetter(this, new QName("", "x")));
            var frame: StackFrame = new StackFrame();
            trace("empty frame", frame, frame.line, frame.scriptID);
            trace("sample", new Sample().time, new Sample().stack);
        }
    }
}
