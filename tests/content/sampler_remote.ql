// A sampler exists, but remote content is not trusted: it gets the neutral
// answers and nothing is recorded for it; the count and sizes answer every
// caller.
package {
    import vantel.display.Sprite;
    import vantel.sampler.*;

    public class Main extends Sprite {
        public function Main() {
            startSampling();
            var made: Array = [];
            for (var i: int = 0; i < 10; i++) made.push(new Sprite());
            trace("count", getSampleCount(), "samples", getSamples(), "names", getMemberNames(this));
            trace("invocations", getInvocationCount(this, new QName("", "addChild")), "scopes",
                  getLexicalScopes(function (): void {}), "saved this", getSavedThis(this.toString));
            trace("master", getMasterString("a longer text".substr(2, 3)), "size", getSize(1.5), getSize(true));
            trace("accessor", isGetterSetter(this, new QName("", "x")));
        }
    }
}
