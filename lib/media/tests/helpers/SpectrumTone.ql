package {
    import vantel.media.Sound;

    // Linked by the mixer tests to the PCM frames they choose.
    public class SpectrumTone extends Sound {
        public function SpectrumTone() {
        }
    }
}
