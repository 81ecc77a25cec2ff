// The buttons: a button acts when the click ends on the button the press
// pressed (pressed frame 2 while held, frame 1 again after); a mouse-out
// releases it without action; nothing is pressed during the help or a
// slide. A click during the help only ends it. The preview shows the
// picture while held during a game. Choosing a level lays it out and
// shuffles it, resetting the counter only during a game; the start button
// starts one game.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var game: GameUnderTest;
        private var steps: Array;

        public function Main() {
            game = BoardFixture.makeGame();
            show("start-up");
            game.wlaczPomoc();
            show("help on");
            BoardFixture.press(button("start_mc"));
            show("start pressed during the help");
            BoardFixture.release(button("start_mc"));
            show("released: the help ends, nothing else");
            game.wlaczPomoc();
            game.koniecPomocy(new Event(Event.SOUND_COMPLETE));
            show("the help on again and ended by itself");

            BoardFixture.press(button("podglad_mc"));
            show("preview pressed outside a game");
            BoardFixture.release(button("podglad_mc"));
            show("released");
            BoardFixture.press(button("start_mc"));
            BoardFixture.leave(button("start_mc"));
            BoardFixture.release(button("poziom2_mc"));
            show("start pressed, left, released on level 2");

            BoardFixture.click(button("start_mc"));
            show("start clicked");
            BoardFixture.click(button("start_mc"));
            show("start clicked again");
            BoardFixture.press(button("podglad_mc"));
            show("preview pressed in the game");
            BoardFixture.leave(button("podglad_mc"));
            show("left");
            BoardFixture.press(button("podglad_mc"));
            BoardFixture.release(button("podglad_mc"));
            show("preview clicked");

            BoardFixture.solve(game);
            BoardFixture.swapWithEmpty(game, 5);
            BoardFixture.click(BoardFixture.tile(game, 2));
            BoardFixture.press(button("poziom2_mc"));
            show("a tile slides, level 2 pressed");
            BoardFixture.release(button("poziom2_mc"));
            show("released");
            steps = [afterSlide];
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function afterSlide(): void {
            BoardFixture.click(button("poziom2_mc"));
            show("the slide over, level 2 clicked");
            BoardFixture.click(button("poziom1_mc"));
            show("level 1 clicked");
            BoardFixture.click(button("poziom1_mc"));
            show("level 1 clicked again");
            game.gra = false;
            game.ilRuchow = 5;
            game.ustawIloscRuchow();
            BoardFixture.click(button("poziom2_mc"));
            show("level 2 clicked outside a game");
        }

        private function button(name: String): FrameClip {
            return BoardFixture.button(game, name);
        }

        private function show(what: String): void {
            var frames: Array = [];
            for each (var name: String in ["start_mc", "podglad_mc", "poziom1_mc", "poziom2_mc"])
                frames.push(name.substr(0, name.length - 3) + " " + button(name).shown);
            trace(what + ": " + frames.join(", ") + "; help " + game.graPomoc + ", playing " + game.gra +
                  ", level " + game.poziom + " (" + game.kawalki.length + " tiles), picture " + game.caly.visible +
                  ", counter " + BoardFixture.counter(game) + ", sounds " + CountingSound.started());
        }

        private function onFrame(e: Event): void {
            if (!game.trwaZmiana && steps.length)
                steps.shift()();
        }
    }
}
