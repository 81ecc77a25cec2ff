// The sound of a tile sliding into the empty slot. Its data comes from the content's
// symbol bound to this class.
package {
    import vantel.media.Sound;

    public class zamianaS extends Sound {
        public function zamianaS() {
            super();
        }
    }
}
