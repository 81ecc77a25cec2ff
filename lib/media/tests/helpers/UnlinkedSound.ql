package {
    import vantel.media.Sound;

    // A Sound subclass no sound character is linked to.
    public class UnlinkedSound extends Sound {
        public function UnlinkedSound() {
        }
    }
}
