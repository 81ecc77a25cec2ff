package {
    import vantel.display.MovieClip;

    // Sends the placed clip "kid", when there is one, to its third frame.
    public class Main extends MovieClip {
        public var kid:MovieClip;
        public var other:MovieClip;

        public function Main() {
            if (kid) kid.gotoAndStop(3);
        }
    }
}
