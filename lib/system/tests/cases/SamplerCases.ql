// Without a sampler the sampler package answers neutrally and takes a
// callback, null or throwing, without calling it. StoppingFrame stands for
// a frame class whose construction stops sampling (SamplerNativesTest).
package {
    import vantel.sampler.*;

    public class SamplerCases {
        public static function main(): void {
            trace(getSampleCount(), getSize(1.5), getSamples(), getMemberNames(new Object()));
            startSampling();
            trace(getSampleCount());
            setSamplerCallback(null);
            setSamplerCallback(function (): void { throw new Error("never called"); });
            trace("callbacks taken");
        }
    }
}

package {
    import vantel.sampler.stopSampling;

    public class StoppingFrame {
        public function StoppingFrame() {
            stopSampling();
        }
    }
}
