// StageWebView under the device shell, against loopback pages. The view
// port, argument and disposal checks run first as a table; then, frame by
// frame: a page with two inline frames loaded by script (no
// locationChanging for its own request; each frame asks; complete once the
// page and both frames are in), its title and location, its text drawn
// into a bitmap; links followed by the events file (a fragment of the same
// document asks nothing, another page asks and is stopped by
// preventDefault the first time); touches inside and outside the view
// (focusIn, then focusOut; the stage hears only the one outside); history; a URL in capitals with spaces;
// a closed port, a server whose certificate nobody trusts, a host that
// is not loopback, a file outside the
// application's folders and unsupported schemes as errors; a javascript:
// URL that runs nothing; two strings given in one frame sharing their base
// URL; the hidden sprite's keys (Back, Menu and Search reach the stage and
// a cancel there cancels them; letters stay), Tab and focus given to a
// child of the sprite; the same view port set twice placing the view once;
// disposal, the view leaving the stage a frame later.
package {
    import vantel.desktop.NativeApplication;
    import vantel.display.BitmapData;
    import vantel.display.DisplayObject;
    import vantel.display.Sprite;
    import vantel.display.StageAlign;
    import vantel.display.StageScaleMode;
    import vantel.events.ErrorEvent;
    import vantel.events.Event;
    import vantel.events.FocusEvent;
    import vantel.events.InvokeEvent;
    import vantel.events.KeyboardEvent;
    import vantel.events.LocationChangeEvent;
    import vantel.geom.Rectangle;
    import vantel.media.StageWebView;

    public class Main extends Sprite {
        private var frame: int = 0;
        private var port: String;
        private var closedPort: String;
        private var tlsPort: String;
        private var web: StageWebView;
        private var preventNext: Boolean = false;
        private var disposed: StageWebView;

        public function Main() {
            stage.scaleMode = StageScaleMode.NO_SCALE;
            stage.align = StageAlign.TOP_LEFT;
            NativeApplication.nativeApplication.addEventListener(InvokeEvent.INVOKE, function (e: InvokeEvent): void {
                port = e.arguments[0];
                closedPort = e.arguments[1];
                tlsPort = e.arguments[2];
                checks();
                web = watched(new StageWebView());
                web.stage = stage;
                web.viewPort = new Rectangle(0, 0, 320, 240);
                addEventListener(Event.ENTER_FRAME, onFrame);
            });
            stage.addEventListener("mouseDown", function (e: Event): void {
                trace("frame " + frame + ": the stage hears a mouseDown");
            });
        }

        private function shown(text: String): String {
            if (text == null) return "null";
            return text.split("127.0.0.1:" + port).join("127.0.0.1:PORT")
                       .split("127.0.0.1:" + closedPort).join("127.0.0.1:CLOSED")
                       .split("127.0.0.1:" + tlsPort).join("127.0.0.1:TLS");
        }

        private function watched(view: StageWebView): StageWebView {
            view.addEventListener(LocationChangeEvent.LOCATION_CHANGING, function (e: LocationChangeEvent): void {
                trace("frame " + frame + ": locationChanging " + shown(e.location) +
                      (e.cancelable ? " (cancelable)" : "") + (preventNext ? ", prevented" : ""));
                if (preventNext) e.preventDefault();
                preventNext = false;
            });
            view.addEventListener(LocationChangeEvent.LOCATION_CHANGE, function (e: LocationChangeEvent): void {
                trace("frame " + frame + ": locationChange " + shown(e.location));
            });
            for each (var focus: String in [FocusEvent.FOCUS_IN, FocusEvent.FOCUS_OUT])
                view.addEventListener(focus, function (e: FocusEvent): void {
                    trace("frame " + frame + ": " + e.type + " " + e.direction + (e.bubbles ? " (bubbles)" : ""));
                });
            view.addEventListener(Event.COMPLETE, function (e: Event): void {
                trace("frame " + frame + ": complete, title [" + view.title + "], location " + shown(view.location));
            });
            view.addEventListener(ErrorEvent.ERROR, function (e: ErrorEvent): void {
                // The connection's own failure text names the port and the time it took.
                trace("frame " + frame + ": error " + e.errorID + " " +
                      (e.text.indexOf("certificate") >= 0 ? "(the certificate is not trusted)"
                       : e.text.indexOf("connect") >= 0 ? "(could not connect)" : shown(e.text)));
            });
            return view;
        }

        private function attempt(name: String, work: Function): void {
            try {
                var result: * = work();
                trace(name + ": " + (result === undefined ? "ok" : String(result)));
            } catch (e: Error) {
                trace(name + ": " + e.name + " " + e.errorID);
            }
        }

        // The checks of the native object, each one line.
        private function checks(): void {
            var v: StageWebView = new StageWebView();
            trace("isSupported " + StageWebView.isSupported + ", viewPort at first " + v.viewPort +
                  ", stage " + v.stage + ", location " + v.location + ", title [" + v.title + "]");
            attempt("viewPort 0 0 8192 10", function (): * { v.viewPort = new Rectangle(0, 0, 8192, 10); });
            attempt("viewPort 8191 -8192 8191 8191", function (): * {
                v.viewPort = new Rectangle(8191, -8192, 8191, 8191);
                return v.viewPort;
            });
            attempt("viewPort -8193 0 1 1", function (): * { v.viewPort = new Rectangle(-8193, 0, 1, 1); });
            attempt("viewPort 10 10 -1 5", function (): * { v.viewPort = new Rectangle(10, 10, -1, 5); });
            attempt("viewPort NaN", function (): * { v.viewPort = new Rectangle(NaN, 0, 1, 1); });
            attempt("viewPort 0.5 1.5 2.5 3.5", function (): * {
                v.viewPort = new Rectangle(0.5, 1.5, 2.5, 3.5);
                return v.viewPort;
            });
            attempt("viewPort null", function (): * {
                v.viewPort = null;
                return v.viewPort;
            });
            attempt("loadURL null", function (): * { v.loadURL(null); });
            attempt("loadString null", function (): * { v.loadString(null); });
            attempt("loadString mimeType null", function (): * { v.loadString("x", null); });
            attempt("drawViewPortToBitmapData null", function (): * { v.drawViewPortToBitmapData(null); });
            v.viewPort = new Rectangle(0, 0, 40, 30);
            attempt("drawViewPortToBitmapData 39 x 30", function (): * {
                v.drawViewPortToBitmapData(new BitmapData(39, 30));
            });
            attempt("assignFocus left off the stage", function (): * { v.assignFocus("left"); });
            attempt("assignFocus null", function (): * { v.assignFocus(null); });
            v.stage = stage;
            attempt("stage again", function (): * {
                v.stage = stage;
                return stage.numChildren;
            });
            attempt("assignFocus left on the stage", function (): * { v.assignFocus("left"); });
            attempt("assignFocus bottom on the stage", function (): * { v.assignFocus("bottom"); });
            attempt("stage null", function (): * {
                v.stage = null;
                return stage.numChildren + " " + v.stage;
            });
            v.stage = stage;
            attempt("dispose", function (): * {
                v.dispose();
                return stage.numChildren;
            });
            attempt("dispose again", function (): * { v.dispose(); });
            attempt("location after dispose", function (): * { return v.location; });
            disposed = v;
        }

        private function inkIn(pixels: BitmapData, top: int, bottom: int): int {
            var dark: int = 0;
            for (var y: int = top; y < bottom; y++)
                for (var x: int = 0; x < pixels.width; x++)
                    if ((pixels.getPixel(x, y) & 0xFF) < 0x80) dark++;
            return dark;
        }

        private function onFrame(e: Event): void {
            frame++;
            if (frame == 1) {
                trace("frame 1: stage children " + stage.numChildren);
                web.loadURL("http://127.0.0.1:" + port + "/page.html");
                trace("frame 1: loading, location " + shown(web.location));
            } else if (frame == 2) {
                trace("frame 2: the disposed view has left the stage, children " + stage.numChildren);
                // The same view port twice places the view once (the shell's
                // log of placements, NAME.err).
                web.viewPort = new Rectangle(0, 0, 320, 200);
                web.viewPort = new Rectangle(0, 0, 320, 200);
            } else if (frame == 3) {
                web.viewPort = new Rectangle(0, 0, 320, 240);
            } else if (frame == 4) {
                trace("frame 4: title [" + web.title + "], back " + web.isHistoryBackEnabled + ", forward " +
                      web.isHistoryForwardEnabled);
                var pixels: BitmapData = new BitmapData(320, 240, false, 0xFF808080);
                web.drawViewPortToBitmapData(pixels);
                trace("frame 4: drawn: corner " + pixels.getPixel(319, 239).toString(16) +
                      ", ink in the title's band " + (inkIn(pixels, 8, 32) > 100) +
                      ", in the first line's " + (inkIn(pixels, 40, 58) > 50) +
                      ", below the text none " + (inkIn(pixels, 160, 240) == 0));
                web.loadURL("http://127.0.0.1:" + port + "/other.html#one");
            } else if (frame == 9) {
                trace("frame 9: location " + shown(web.location));
                preventNext = true;
            } else if (frame == 11) {
                trace("frame 11: after the prevented link, location " + shown(web.location));
            } else if (frame == 14) {
                trace("frame 14: back " + web.isHistoryBackEnabled + ", forward " + web.isHistoryForwardEnabled);
                web.historyBack();
            } else if (frame == 15) {
                trace("frame 15: forward " + web.isHistoryForwardEnabled);
            } else if (frame == 18) {
                web.loadURL("HTTP://127.0.0.1:" + port + "/with space.html");
            } else if (frame == 21) {
                web.loadURL("http://127.0.0.1:" + closedPort + "/");
            } else if (frame == 23) {
                trace("frame 23: after the failure, title [" + web.title + "]");
                for each (var url: String in ["tel:5551234", "app:/x.html", "ftp://127.0.0.1/x", "nothing"])
                    web.loadURL(url);
            } else if (frame == 24) {
                web.loadURL("https://127.0.0.1:" + tlsPort + "/");
            } else if (frame == 25) {
                web.loadURL("http://example.com/");
            } else if (frame == 27) {
                web.loadURL("/etc/passwd");
            } else if (frame == 29) {
                web.loadURL("file:///tmp/../etc/hosts");
            } else if (frame == 31) {
                web.loadURL("javascript:document.title='x'");
                trace("frame 31: javascript, title [" + web.title + "]");
            } else if (frame == 33) {
                web.loadString("<title>One</title>first");
                web.loadString("<title>Two</title>second");
                trace("frame 33: location " + web.location);
            } else if (frame == 36) {
                trace("frame 36: title [" + web.title + "], location " + web.location);
                web.loadURL("http://127.0.0.1:" + port + "/other.html");
            } else if (frame == 39) {
                web.historyBack();
            } else if (frame == 42) {
                trace("frame 42: after going back, title [" + web.title + "], location " + web.location);
                try {
                    keysAndFocus();
                } catch (error: Error) {
                    trace("keys and focus: " + error);
                }
            } else if (frame == 44) {
                web.dispose();
                trace("frame 44: disposed, children " + stage.numChildren);
            } else if (frame == 46) {
                trace("frame 46: children " + stage.numChildren);
                attempt("stop after dispose", function (): * { web.stop(); });
                removeEventListener(Event.ENTER_FRAME, onFrame);
            }
        }

        // The hidden sprite, the stage's last child while the view is shown.
        private function keysAndFocus(): void {
            var impl: Sprite = stage.getChildAt(stage.numChildren - 1) as Sprite;
            trace("hidden sprite: tabIndex " + impl.tabIndex + ", tabEnabled " + impl.tabEnabled + ", focusRect " +
                  impl.focusRect);
            var cancelBack: Boolean = false;
            var heard: Array = [];
            var onStage: Function = function (e: KeyboardEvent): void {
                heard.push(e.type + " " + e.keyCode);
                if (cancelBack) e.preventDefault();
            };
            stage.addEventListener(KeyboardEvent.KEY_DOWN, onStage);
            stage.addEventListener(KeyboardEvent.KEY_UP, onStage);
            var rows: Array = [["Back down", KeyboardEvent.KEY_DOWN, 16777238, false],
                               ["Back down, cancelled on the stage", KeyboardEvent.KEY_DOWN, 16777238, true],
                               ["Menu up", KeyboardEvent.KEY_UP, 16777234, false],
                               ["Search down", KeyboardEvent.KEY_DOWN, 16777247, false],
                               ["letter A down", KeyboardEvent.KEY_DOWN, 65, false]];
            for each (var row: Array in rows) {
                heard = [];
                cancelBack = row[3];
                var key: KeyboardEvent = new KeyboardEvent(row[1], false, true, 0, row[2]);
                var notCancelled: Boolean = impl.dispatchEvent(key);
                trace(row[0] + ": stage heard [" + heard.join(", ") + "], cancelled " + !notCancelled);
            }
            stage.removeEventListener(KeyboardEvent.KEY_DOWN, onStage);
            stage.removeEventListener(KeyboardEvent.KEY_UP, onStage);
            var tab: FocusEvent = new FocusEvent(FocusEvent.KEY_FOCUS_CHANGE, true, true, null, false, 9);
            impl.dispatchEvent(tab);
            trace("Tab: focus change prevented " + tab.isDefaultPrevented());
            stage.focus = impl;
            trace("focus on the sprite: " + (stage.focus == impl));
            // Focus given to an object inside the sprite comes back to it.
            var child: Sprite = new Sprite();
            var heardFocus: Array = [];
            child.addEventListener(FocusEvent.FOCUS_IN, function (e: FocusEvent): void { heardFocus.push("child in"); });
            impl.addEventListener(FocusEvent.FOCUS_IN, function (e: FocusEvent): void {
                if (e.target == impl) heardFocus.push("sprite in");
            });
            impl.addChild(child);
            stage.focus = child;
            trace("focus to a child: on the sprite " + (stage.focus == impl) + ", heard [" + heardFocus.join(", ") + "]");
            impl.removeChild(child);
            stage.focus = null;
            trace("focus to nothing: " + (stage.focus == null));
        }
    }
}
