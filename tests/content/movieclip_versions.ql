// The version constants, and the legacy movie wrapper, which only the
// player makes.
package {
    import vantel.display.MovieClip;
    import vantel.display.QVFVersion;
    import vantel.display.QVM1Movie;
    import vantel.display.QuillonVersion;

    public class Main extends MovieClip {
        public function Main() {
            trace("VANTEL1 " + QVFVersion.VANTEL1 + " VANTEL10 " + QVFVersion.VANTEL10 + " VANTEL12 " + QVFVersion.VANTEL12);
            trace("QUILLON2 " + QuillonVersion.QUILLON2 + " QUILLON3 " + QuillonVersion.QUILLON3);
            try {
                new QVM1Movie();
                trace("made a QVM1Movie");
            } catch (e:Error) {
                trace("new QVM1Movie: " + e.errorID);
            }
        }
    }
}
