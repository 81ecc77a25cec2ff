// Played when the board is solved. Its data comes from the content's
// symbol bound to this class.
package {
    import vantel.media.Sound;

    public class sukcesS extends Sound {
        public function sukcesS() {
            super();
        }
    }
}
