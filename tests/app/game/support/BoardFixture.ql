// What the game's cases share: a main_mc of their own with the layout of
// the game's content (both boards at their homes, the whole picture, the
// three digits and the seven buttons), a game made over it with the
// stage's mouse listeners on main_mc instead, clicks as the player sends
// them, and the board as text.
package {
    import vantel.display.MovieClip;

    // A tile that records every write of its position while the log is on.
    public class TrackedTile extends MovieClip {
        public static var log: Array = null;
        public var number: int;

        override public function set x(value: Number): void {
            super.x = value;
            if (log != null)
                log.push({tile: this, x: value});
        }

        override public function set y(value: Number): void {
            super.y = value;
            if (log != null)
                log.push({tile: this, y: value});
        }
    }
}

package {
    import vantel.display.MovieClip;

    // A clip that remembers the frame it was last sent to.
    public class FrameClip extends MovieClip {
        public var shown: int = 0;

        override public function gotoAndStop(frame: Object, scene: String = null): void {
            shown = int(frame);
            super.gotoAndStop(frame, scene);
        }
    }
}

package {
    import vantel.media.Sound;
    import vantel.media.SoundChannel;
    import vantel.media.SoundTransform;

    // A sound that logs every start and gets no channel, as a sound that
    // fails to start.
    public class CountingSound extends Sound {
        public static var log: Array = [];
        private var label: String;

        public function CountingSound(label: String) {
            super();
            this.label = label;
        }

        override public function play(startTime: Number = 0, loops: int = 0,
                                      sndTransform: SoundTransform = null): SoundChannel {
            log.push(label);
            return null;
        }

        // The sounds started since the last call.
        public static function started(): String {
            var text: String = log.length ? log.join(" ") : "none";
            log = [];
            return text;
        }
    }
}

package {
    import vantel.display.InteractiveObject;
    import vantel.display.MovieClip;
    import vantel.display.Sprite;
    import vantel.events.MouseEvent;

    public class BoardFixture {
        public static const buttons: Array = ["muzyka_mc", "pomoc_mc", "wyjscie_mc", "podglad_mc", "start_mc",
                                              "poziom1_mc", "poziom2_mc"];

        // main_mc as the content lays it out: level 1 cells 160 x 240 in 3
        // columns, level 2 cells 120 x 120 in 4.
        public static function makeMain(): MovieClip {
            var main: MovieClip = new MovieClip();
            main.name = "main_mc";
            main.addChild(makeBoard("gra1_mc", 1, 6, 3, 160, 240));
            main.addChild(makeBoard("gra2_mc", 2, 16, 4, 120, 120));
            var caly: Sprite = new Sprite();
            caly.name = "caly_mc";
            caly.graphics.beginFill(0x808080);
            caly.graphics.drawRect(0, 0, 480, 480);
            caly.graphics.endFill();
            main.addChild(caly);
            var counter: Sprite = new Sprite();
            counter.name = "ilRuch_mc";
            for each (var digit: String in ["cs_mc", "cd_mc", "cj_mc"]) {
                var clip: FrameClip = new FrameClip();
                clip.name = digit;
                counter.addChild(clip);
            }
            main.addChild(counter);
            for (var i: int = 0; i < buttons.length; i++) {
                var button: FrameClip = new FrameClip();
                button.name = buttons[i];
                button.graphics.beginFill(0x4040c0);
                button.graphics.drawRect(0, 0, 200, 56);
                button.graphics.endFill();
                button.y = 150 + 68 * i;
                main.addChild(button);
            }
            return main;
        }

        private static function makeBoard(name: String, level: int, n: int, columns: int, w: int,
                                          h: int): Sprite {
            var board: Sprite = new Sprite();
            board.name = name;
            for (var k: int = 1; k <= n; k++) {
                var tile: TrackedTile = new TrackedTile();
                tile.name = "g" + level + "_" + k + "_mc";
                tile.number = k;
                tile.graphics.beginFill(0x102030 * k);
                tile.graphics.drawRect(0, 0, w, h);
                tile.graphics.endFill();
                tile.x = ((k - 1) % columns) * w;
                tile.y = int((k - 1) / columns) * h;
                board.addChild(tile);
            }
            return board;
        }

        // A game over a new main_mc, set up as start-up sets up the board:
        // buttons and digits on frame 1 with their tab indices, the level
        // laid out and shuffled. The mouse listeners start-up puts on the
        // stage listen on main_mc, where the cases' clicks bubble to.
        public static function makeGame(): GameUnderTest {
            var game: GameUnderTest = new GameUnderTest();
            // The game's sounds are the fixture's, which count their starts
            // and start nothing (startup_sound plays the game's own).
            game.pomoc = new CountingSound("pomoc");
            game.wybor = new CountingSound("wybor");
            game.zamiana = new CountingSound("zamiana");
            game.sukces = new CountingSound("sukces");
            game.main_mc = makeMain();
            var numbers: Array = [1, 2, 3, 4, 5, 6, 7];
            for (var i: int = 0; i < buttons.length; i++) {
                var button: MovieClip = MovieClip(game.main_mc.getChildByName(buttons[i]));
                button.gotoAndStop(1);
                button.tabIndex = numbers[i];
            }
            var counter: Sprite = Sprite(game.main_mc.getChildByName("ilRuch_mc"));
            game.setki = MovieClip(counter.getChildByName("cs_mc"));
            game.dziesiatki = MovieClip(counter.getChildByName("cd_mc"));
            game.jednostki = MovieClip(counter.getChildByName("cj_mc"));
            game.main_mc.addEventListener(MouseEvent.MOUSE_DOWN, game.nacisniecie);
            game.main_mc.addEventListener(MouseEvent.MOUSE_OUT, game.zjazd);
            game.main_mc.addEventListener(MouseEvent.CLICK, game.klik);
            game.ustawDane();
            game.ustawPoziom();
            return game;
        }

        public static function tile(game: GameUnderTest, k: int): TrackedTile {
            var board: Sprite = Sprite(game.main_mc.getChildByName(game.poziom == 1 ? "gra1_mc" : "gra2_mc"));
            return TrackedTile(board.getChildByName("g" + (game.poziom == 1 ? 1 : 2) + "_" + k + "_mc"));
        }

        public static function button(game: GameUnderTest, name: String): FrameClip {
            return FrameClip(game.main_mc.getChildByName(name));
        }

        // A press and release on one object, as the player sends them.
        public static function click(target: InteractiveObject): void {
            press(target);
            release(target);
        }

        public static function press(target: InteractiveObject): void {
            target.dispatchEvent(new MouseEvent(MouseEvent.MOUSE_DOWN, true));
        }

        public static function release(target: InteractiveObject): void {
            target.dispatchEvent(new MouseEvent(MouseEvent.CLICK, true));
        }

        public static function leave(target: InteractiveObject): void {
            target.dispatchEvent(new MouseEvent(MouseEvent.MOUSE_OUT, true));
        }

        // Puts every tile of the current level on its home.
        public static function solve(game: GameUnderTest): void {
            for (var i: int = 0; i < game.kawalki.length; i++) {
                game.kawalki[i].x = game.pozycje[i].x;
                game.kawalki[i].y = game.pozycje[i].y;
            }
        }

        // Swaps tile k with the empty slot.
        public static function swapWithEmpty(game: GameUnderTest, k: int): void {
            var t: TrackedTile = tile(game, k);
            var x: Number = t.x;
            var y: Number = t.y;
            t.x = game.pusty.x;
            t.y = game.pusty.y;
            game.pusty.x = x;
            game.pusty.y = y;
        }

        // The board row by row: the number of the tile on each cell, "_"
        // for the empty slot, "?" for a cell no tile stands on.
        public static function board(game: GameUnderTest): String {
            var columns: int = game.kawalki.length == 6 ? 3 : 4;
            var text: String = "";
            for (var c: int = 0; c < game.pozycje.length; c++) {
                var here: String = "?";
                for (var i: int = 0; i < game.kawalki.length; i++)
                    if (game.kawalki[i].x == game.pozycje[c].x && game.kawalki[i].y == game.pozycje[c].y)
                        here = game.kawalki[i] == game.pusty ? "_" : String(i + 1);
                text += (c > 0 ? (c % columns == 0 ? " / " : " ") : "") + here;
            }
            return text;
        }

        // The three digits the counter shows.
        public static function counter(game: GameUnderTest): String {
            return (FrameClip(game.setki).shown - 1) + "" + (FrameClip(game.dziesiatki).shown - 1) +
                   (FrameClip(game.jednostki).shown - 1);
        }
    }
}
