// The game's document class: a sliding-tile picture puzzle of two levels (6
// and 16 tiles). Everything it shows comes from the content file and is
// found by name under "main_mc": the two boards with their tiles, the whole
// picture, the three digits of the move counter and the seven buttons.
// Buttons and tiles are told apart by their tab index: 1 to 9 a button,
// above 100 a tile. The last tile of a level is hidden and is the empty
// slot; a shuffle is a random walk of the empty slot that never undoes its
// last step, so every board it makes can be solved.
package {
    import vantel.desktop.NativeApplication;
    import vantel.desktop.SystemIdleMode;
    import vantel.display.DisplayObjectContainer;
    import vantel.display.InteractiveObject;
    import vantel.display.MovieClip;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.MouseEvent;
    import vantel.geom.Point;
    import vantel.media.Sound;
    import vantel.media.SoundChannel;
    import vantel.media.SoundMixer;
    import vantel.media.SoundTransform;
    import vantel.system.Capabilities;
    import velmora.Driftline;

    public class Main extends MovieClip {
        public var main_mc: MovieClip;
        private var szerUst: Number = 1024;
        private var wysUst: Number = 768;
        private var bckg: Sprite;
        private var nacisniety: MovieClip;
        private var muzaKanal: SoundChannel;
        private var muzaOn: Boolean;
        private var pomocKanal: SoundChannel;
        private var pomoc: Sound = new pomocS();
        private var wybor: Sound = new wyborS();
        private var zamiana: Sound = new zamianaS();
        private var sukces: Sound = new sukcesS();
        private var graPomoc: Boolean;
        private var poziom: int = 1;
        private var caly: Sprite;
        private var kawalki: Vector.<MovieClip>;
        private var pozycje: Vector.<Point>;
        private var pozycje1: Vector.<Point>;
        private var pozycje2: Vector.<Point>;
        private var pozPrzes: Point;
        private var trwaZmiana: Boolean;
        private var gra: Boolean;
        private var ilRuchow: int;
        private var dziesiatki: MovieClip;
        private var jednostki: MovieClip;
        private var setki: MovieClip;
        private var pusty: MovieClip;
        private var ilZmian: int;
        private var popMc: MovieClip;

        public function Main() {
            super();
            szerUst = 1024;
            wysUst = 768;
            addEventListener(Event.ADDED_TO_STAGE, dodany);
        }

        // Start-up, once the document is on the stage.
        private function dodany(e: Event): void {
            removeEventListener(Event.ADDED_TO_STAGE, dodany);
            NativeApplication.nativeApplication.systemIdleMode = SystemIdleMode.KEEP_AWAKE;
            // No scaling, full screen, top-left, low quality.
            stage.scaleMode = "noScale";
            stage.displayState = "fullScreen";
            stage.align = "TL";
            stage.quality = "low";
            bckg = new Sprite();
            addChild(bckg);
            setChildIndex(bckg, 0);

            var przyciski: Array = ["muzyka_mc", "pomoc_mc", "podglad_mc", "start_mc", "poziom1_mc", "poziom2_mc"];
            var numery: Array = [1, 2, 4, 5, 6, 7];
            for (var i: int = 0; i < przyciski.length; i++) {
                var przycisk: MovieClip = main_mc.getChildByName(przyciski[i]) as MovieClip;
                przycisk.gotoAndStop(1);
                przycisk.tabIndex = numery[i];
            }
            // Systems whose name begins with "i" are left by the system
            // alone: there the exit button is hidden and never acts.
            var wyjscie: MovieClip = main_mc.getChildByName("wyjscie_mc") as MovieClip;
            wyjscie.gotoAndStop(1);
            if (Capabilities.os.charAt(0) == "i") {
                wyjscie.visible = false;
            } else {
                NativeApplication.nativeApplication.autoExit = true;
                wyjscie.tabIndex = 3;
            }

            var licznik: DisplayObjectContainer = DisplayObjectContainer(main_mc.getChildByName("ilRuch_mc"));
            setki = MovieClip(licznik.getChildByName("cs_mc"));
            dziesiatki = MovieClip(licznik.getChildByName("cd_mc"));
            jednostki = MovieClip(licznik.getChildByName("cj_mc"));
            setki.gotoAndStop(1);
            dziesiatki.gotoAndStop(1);
            jednostki.gotoAndStop(1);

            muzaKanal = new muza().play(0, 2147483647, null);
            muzaOn = true;
            graPomoc = false;

            stage.addEventListener(Event.DEACTIVATE, Deactivate);
            stage.addEventListener(Event.ACTIVATE, Activate);
            stage.addEventListener(MouseEvent.MOUSE_DOWN, nacisniecie);
            stage.addEventListener(MouseEvent.MOUSE_OUT, zjazd);
            stage.addEventListener(MouseEvent.CLICK, klik);
            gra = false;
            ustawElementy();
            ustawDane();
            ustawPoziom();
            wlaczPomoc();
        }

        // The home positions of both levels, read once from where the
        // content places the tiles.
        private function ustawDane(): void {
            var plansza1: DisplayObjectContainer = DisplayObjectContainer(main_mc.getChildByName("gra1_mc"));
            pozycje1 = new Vector.<Point>();
            for (var k: int = 1; k <= 6; k++) {
                var tile: MovieClip = plansza1.getChildByName("g1_" + k + "_mc") as MovieClip;
                tile.gotoAndStop(1);
                tile.tabIndex = 100 + k;
                pozycje1.push(new Point(tile.x, tile.y));
            }
            var plansza2: DisplayObjectContainer = DisplayObjectContainer(main_mc.getChildByName("gra2_mc"));
            pozycje2 = new Vector.<Point>();
            for (k = 1; k <= 16; k++) {
                tile = plansza2.getChildByName("g2_" + k + "_mc") as MovieClip;
                tile.gotoAndStop(1);
                tile.tabIndex = 100 + k;
                pozycje2.push(new Point(tile.x, tile.y));
            }
            plansza2.visible = false;
            caly = Sprite(main_mc.getChildByName("caly_mc"));
            ilRuchow = 0;
            ustawIloscRuchow();
        }

        // The move count on the three digit clips (frame 1 shows 0); the
        // count goes on past 999, the display stops there.
        private function ustawIloscRuchow(): void {
            var m: int = ilRuchow > 999 ? 999 : ilRuchow;
            var h: int = int(m / 100);
            var d: int = int((m - 100 * h) / 10);
            var u: int = int(m - 100 * h - 10 * d);
            setki.gotoAndStop(h + 1);
            jednostki.gotoAndStop(u + 1);
            dziesiatki.gotoAndStop(d + 1);
        }

        // Lays out the current level on its homes and shuffles it.
        private function ustawPoziom(): void {
            kawalki = new Vector.<MovieClip>();
            var plansza1: DisplayObjectContainer = DisplayObjectContainer(main_mc.getChildByName("gra1_mc"));
            var plansza2: DisplayObjectContainer = DisplayObjectContainer(main_mc.getChildByName("gra2_mc"));
            var tile: MovieClip;
            var k: int;
            if (poziom == 1) {
                pozycje = pozycje1;
                for (k = 1; k <= 6; k++) {
                    tile = plansza1.getChildByName("g1_" + k + "_mc") as MovieClip;
                    tile.x = pozycje[k - 1].x;
                    tile.y = pozycje[k - 1].y;
                    kawalki.push(tile);
                }
                plansza1.visible = true;
                plansza2.visible = false;
            } else {
                pozycje = pozycje2;
                for (k = 1; k <= 16; k++) {
                    tile = plansza2.getChildByName("g2_" + k + "_mc") as MovieClip;
                    tile.x = pozycje[k - 1].x;
                    tile.y = pozycje[k - 1].y;
                    kawalki.push(tile);
                }
                plansza2.visible = true;
                plansza1.visible = false;
            }
            pusty = kawalki[kawalki.length - 1];
            pusty.visible = false;
            ilZmian = kawalki.length * kawalki.length;
            mieszaj();
            trwaZmiana = false;
            if (gra) {
                ilRuchow = 0;
                ustawIloscRuchow();
            }
        }

        // One shuffle step: a random neighbour of the empty slot, other
        // than the tile the step before moved, swaps places with it; then
        // the next step, until ilZmian steps are made.
        private function mieszaj(): void {
            var kandydaci: Vector.<MovieClip> = new Vector.<MovieClip>();
            for (var i: int = 0; i < kawalki.length - 1; i++) {
                var tile: MovieClip = kawalki[i];
                if (((tile.x == pusty.x && Math.abs(tile.y - pusty.y) <= pusty.height) ||
                     (tile.y == pusty.y && Math.abs(tile.x - pusty.x) <= pusty.width)) &&
                    tile != popMc)
                    kandydaci.push(tile);
            }
            popMc = kandydaci[int(Math.floor(Math.random() * kandydaci.length))];
            var p: Point = new Point(pusty.x, pusty.y);
            pusty.x = popMc.x;
            pusty.y = popMc.y;
            popMc.x = p.x;
            popMc.y = p.y;
            ilZmian -= 1;
            if (ilZmian > 0)
                mieszaj();
        }

        // The slide ended: the empty slot takes the place the tile left.
        private function koniecZamiany(): void {
            pusty.x = pozPrzes.x;
            pusty.y = pozPrzes.y;
            sprawdzPoprawnosc();
        }

        // Solved when every tile after the first stands on its home: the
        // picture covers the board and a new shuffle is laid out behind it.
        private function sprawdzPoprawnosc(): void {
            var ulozone: Boolean = true;
            for (var i: int = 1; i < kawalki.length; i++) {
                if (kawalki[i].x != pozycje[i].x || kawalki[i].y != pozycje[i].y) {
                    ulozone = false;
                    break;
                }
            }
            trwaZmiana = false;
            if (ulozone) {
                sukces.play(0, 0, null);
                gra = false;
                caly.visible = true;
                ustawPoziom();
            }
        }

        // The application lost focus: every sound stops, the music's
        // channel is dropped.
        private function Deactivate(e: Event): void {
            NativeApplication.nativeApplication.systemIdleMode = SystemIdleMode.NORMAL;
            SoundMixer.stopAll();
            muzaKanal = null;
        }

        // Active again: the music, when on, starts over at full volume.
        private function Activate(e: Event): void {
            NativeApplication.nativeApplication.systemIdleMode = SystemIdleMode.KEEP_AWAKE;
            if (muzaOn && muzaKanal == null)
                muzaKanal = new muza().play(0, 2147483647, new SoundTransform(1));
        }

        // A button pressed (help silent, no slide) shows its pressed frame
        // and is remembered; the preview shows the picture while held.
        private function nacisniecie(e: MouseEvent): void {
            var t: InteractiveObject = e.target as InteractiveObject;
            if (t.tabIndex > 0 && t.tabIndex < 10 && !graPomoc && !trwaZmiana) {
                MovieClip(t).gotoAndStop(2);
                nacisniety = t as MovieClip;
                if (t.tabIndex == 4 && gra)
                    caly.visible = true;
            }
        }

        // Any mouse-out while a button is held releases it without action.
        private function zjazd(e: MouseEvent): void {
            if (nacisniety != null) {
                if (nacisniety.tabIndex == 4 && gra)
                    caly.visible = false;
                nacisniety.gotoAndStop(1);
                nacisniety = null;
            }
        }

        // A click ends the help when it plays, and does nothing else then.
        // Otherwise a button acts when the click ends on the button the
        // mouse-down pressed, and a tile next to the empty slot slides into
        // it (tiles are never pressed, so the move has conditions of its
        // own).
        private function klik(e: MouseEvent): void {
            var t: InteractiveObject = e.target as InteractiveObject;
            if (graPomoc) {
                stopPomocy();
            } else {
                if (nacisniety == t && !trwaZmiana) {
                    nacisniety.gotoAndStop(1);
                    switch (t.tabIndex) {
                    case 1:
                        wybor.play(0, 0, null);
                        muzaOnOf();
                        break;
                    case 2:
                        wybor.play(0, 0, null);
                        wlaczPomoc();
                        break;
                    case 4:
                        if (gra)
                            caly.visible = false;
                        break;
                    case 5:
                        startGry();
                        break;
                    case 6:
                        wybor.play(0, 0, null);
                        poziom = 1;
                        ustawPoziom();
                        break;
                    case 7:
                        wybor.play(0, 0, null);
                        poziom = 2;
                        ustawPoziom();
                        break;
                    case 3:
                        NativeApplication.nativeApplication.exit(0);
                        break;
                    }
                }
                if (t.tabIndex > 100 && !trwaZmiana && gra && t != pusty) {
                    var tile: MovieClip = t as MovieClip;
                    if (tile.x == pusty.x && Math.abs(tile.y - pusty.y) <= tile.height)
                        trwaZmiana = true;
                    if (tile.y == pusty.y && Math.abs(tile.x - pusty.x) <= tile.width)
                        trwaZmiana = true;
                    if (trwaZmiana) {
                        pozPrzes = new Point(tile.x, tile.y);
                        zamiana.play(0, 0, null);
                        ilRuchow += 1;
                        ustawIloscRuchow();
                        Driftline.to(tile, 0.4, {x: pusty.x, y: pusty.y, onComplete: koniecZamiany});
                    }
                }
            }
            nacisniety = null;
        }

        // Starts a game on the shuffled board (once; a running game goes on).
        private function startGry(): void {
            if (!gra) {
                wybor.play(0, 0, null);
                gra = true;
                caly.visible = false;
                ilRuchow = 0;
                ustawIloscRuchow();
            }
        }

        // The help sound, with the music at 0.3 under it. A sound that gets
        // no channel stays silent: the help then ends with the next click.
        private function wlaczPomoc(): void {
            if (!graPomoc) {
                graPomoc = true;
                pomocKanal = pomoc.play(0, 0, null);
                if (pomocKanal != null)
                    pomocKanal.addEventListener(Event.SOUND_COMPLETE, koniecPomocy);
                if (muzaOn && muzaKanal != null)
                    muzaKanal.soundTransform = new SoundTransform(0.3);
            }
        }

        // The help ended by itself.
        private function koniecPomocy(e: Event): void {
            stopPomocy();
        }

        private function stopPomocy(): void {
            if (pomocKanal != null) {
                pomocKanal.stop();
                pomocKanal.removeEventListener(Event.SOUND_COMPLETE, koniecPomocy);
            }
            graPomoc = false;
            if (muzaOn && muzaKanal != null)
                muzaKanal.soundTransform = new SoundTransform(1);
        }

        // Music off, or on again from its beginning at full volume.
        private function muzaOnOf(): void {
            if (muzaOn) {
                muzaOn = false;
                if (muzaKanal != null)
                    muzaKanal.stop();
            } else {
                muzaOn = true;
                muzaKanal = new muza().play(0, 2147483647, new SoundTransform(1));
            }
        }

        // Fits the 1024 x 768 layout to the screen, landscape whatever the
        // device reports, and tiles the background with the pattern.
        private function ustawElementy(): void {
            var h: int = stage.fullScreenHeight;
            var w: int = stage.fullScreenWidth;
            var W: int;
            var H: int;
            if (h < w) {
                W = w;
                H = h;
            } else {
                W = h;
                H = w;
            }
            if (H != wysUst) {
                var skala: Number = Math.min(H / wysUst, W / szerUst);
                main_mc.width = main_mc.width * skala;
                main_mc.height = main_mc.height * skala;
                main_mc.x = W / 2;
                if (H > main_mc.height)
                    main_mc.y = (H - main_mc.height) / 2;
            }
            bckg.graphics.beginBitmapFill(new pattern(0, 0), null, true, false);
            bckg.graphics.drawRect(0, 0, W, H);
            bckg.graphics.endFill();
            szerUst = W;
            wysUst = H;
        }
    }
}
