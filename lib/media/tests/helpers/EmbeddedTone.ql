package {
    import vantel.media.Sound;

    // Linked by the test host to a 100 ms PCM tone.
    public class EmbeddedTone extends Sound {
        public function EmbeddedTone() {
        }
    }
}
