// The spoken help, played at start-up and by the help button. Its data comes from the content's
// symbol bound to this class.
package {
    import vantel.media.Sound;

    public class pomocS extends Sound {
        public function pomocS() {
            super();
        }
    }
}
