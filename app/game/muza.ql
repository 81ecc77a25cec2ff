// The music, played in an endless loop. Its data comes from the content's
// symbol bound to this class.
package {
    import vantel.media.Sound;

    public class muza extends Sound {
        public function muza() {
            super();
        }
    }
}
