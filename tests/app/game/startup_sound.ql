// The start-up's sound with the game's own assets: the music in its loop,
// then the help, which puts the music at 0.3 under it; a click on a button
// during the help ends it, presses nothing, and brings the music back to 1.
// startup_wav_check.py compares the WAV it writes with a mix of madplay's
// decodes of the assets.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.media.SoundChannel;

    public class Main extends Sprite {
        private var game: GameUnderTest;
        private var frame: int = 1;

        public function Main() {
            game = BoardFixture.makeGame();
            game.pomoc = new pomocS();
            // As the start-up does once the document is on the stage.
            game.muzaKanal = new muza().play(0, 2147483647, null);
            game.muzaOn = true;
            game.graPomoc = false;
            game.wlaczPomoc();
            trace("frame 1: music " + volume(game.muzaKanal) + ", help " + volume(game.pomocKanal));
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            frame++;
            if (frame == 30) {
                var help: SoundChannel = game.pomocKanal;
                trace("frame 30: the help at " + help.position + " ms");
                BoardFixture.click(BoardFixture.button(game, "start_mc"));
                trace("a click on start: help " + game.graPomoc + ", playing " + game.gra + ", music " +
                      volume(game.muzaKanal) + ", the help's channel stays at " + help.position + " ms");
            }
        }

        private function volume(channel: SoundChannel): String {
            return channel == null ? "no channel" : String(channel.soundTransform.volume);
        }
    }
}
