// The move counter: hundreds, tens and units on three digit clips (frame 1
// shows 0); past 999 the display stays at 999 while the count goes on.
package {
    import vantel.display.Sprite;

    public class Main extends Sprite {
        public function Main() {
            var game: GameUnderTest = BoardFixture.makeGame();
            for each (var moves: int in [0, 7, 10, 99, 123, 999, 1000, 123456]) {
                game.ilRuchow = moves;
                game.ustawIloscRuchow();
                trace(moves + ": frames " + FrameClip(game.setki).shown + " " + FrameClip(game.dziesiatki).shown +
                      " " + FrameClip(game.jednostki).shown + ", shows " + BoardFixture.counter(game) +
                      ", count " + game.ilRuchow);
            }
        }
    }
}
