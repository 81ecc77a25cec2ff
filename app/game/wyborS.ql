// The button sound. Its data comes from the content's
// symbol bound to this class.
package {
    import vantel.media.Sound;

    public class wyborS extends Sound {
        public function wyborS() {
            super();
        }
    }
}
