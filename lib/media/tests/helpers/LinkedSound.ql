package {
    import vantel.media.Sound;

    // Linked to a sound character of the case file by the test itself.
    public class LinkedSound extends Sound {
        public function LinkedSound() {
        }
    }
}
