package {
    import vantel.media.Sound;

    public class ErrorCasesHelper {
        public static function loadAgain(s: Sound): void {
            try {
                s.load({url: "http://cases.example/again.mp3"});
                trace("loaded again");
            } catch (e: Error) {
                trace(e);
            }
        }
    }
}
