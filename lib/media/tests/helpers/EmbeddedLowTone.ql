package {
    import vantel.media.Sound;

    // Linked by the test host to 8-bit mono PCM at 22.05 kHz.
    public class EmbeddedLowTone extends Sound {
        public function EmbeddedLowTone() {
        }
    }
}
