// Display objects that script made and let go of are collected, and those
// that something live still holds are not. Fifty each of plain sprites,
// drawn sprites, shapes and text fields are made in a function frame that
// returns, with single sprites dropped after a key listener on themselves,
// tab enabling, a stay on the stage, a weak listener on the stage, and the
// one instance of a class of their own. Kept: a sprite and a text field on
// the stage that no variable holds (the field has the focus), a sprite two
// levels down under one, and a sprite whose method listens strongly on the
// stage. A weak-key dictionary watches all of them while the collector runs
// once a frame, for at most 20 frames. System.gc only requests a
// collection from application or runtime content, hence the sandbox.
package {
    import vantel.display.Shape;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.KeyboardEvent;
    import vantel.system.System;
    import vantel.text.TextField;
    import vantel.utils.Dictionary;

    public class Main extends Sprite {
        private static const KEPT: int = 4;
        private var watched: Dictionary = new Dictionary(true);
        private var frames: int = 0;

        public function Main() {
            addEventListener(Event.ADDED_TO_STAGE, start);
        }

        private function start(e: Event): void {
            makeMany();
            dropSingles();
            keepSome();
            scrub();
            addEventListener(Event.ENTER_FRAME, follow);
        }

        private function makeMany(): void {
            for (var i: int = 0; i < 50; i++) {
                watched[new Sprite()] = "sprite";
                var drawn: Sprite = new Sprite();
                drawn.graphics.beginFill(0x3366cc);
                drawn.graphics.drawRect(0, 0, 10 + i, 10);
                watched[drawn] = "drawn sprite";
                var shape: Shape = new Shape();
                shape.graphics.lineStyle(1, 0);
                shape.graphics.lineTo(i, i);
                watched[shape] = "shape";
                var field: TextField = new TextField();
                field.text = "field " + i;
                watched[field] = "text field";
            }
        }

        private function dropSingles(): void {
            var keyed: Sprite = new Sprite();
            keyed.addEventListener(KeyboardEvent.KEY_DOWN, function (e: KeyboardEvent): void {});
            watched[keyed] = "with a key listener";
            var tabbed: Sprite = new Sprite();
            tabbed.tabEnabled = true;
            watched[tabbed] = "tab enabled";
            var visited: Sprite = new Sprite();
            addChild(visited);
            removeChild(visited);
            watched[visited] = "added and removed";
            var weak: Listening = new Listening();
            stage.addEventListener(Event.RESIZE, weak.hear, false, 0, true);
            watched[weak] = "weakly listening on the stage";
            watched[new Lone()] = "the only one of its class";
        }

        private function keepSome(): void {
            var shown: Sprite = new Sprite();
            addChild(shown);
            watched[shown] = "kept: on the stage";
            var outer: Sprite = new Sprite();
            var middle: Sprite = new Sprite();
            var inner: Sprite = new Sprite();
            middle.addChild(inner);
            outer.addChild(middle);
            addChild(outer);
            watched[inner] = "kept: two levels down";
            var focused: TextField = new TextField();
            focused.text = "focused";
            addChild(focused);
            stage.focus = focused;
            watched[focused] = "kept: focused field";
            var strong: Listening = new Listening();
            stage.addEventListener("ping", strong.hear);
            watched[strong] = "kept: listening on the stage";
        }

        // Objects of other shapes on the stack where the others were.
        private function scrub(): void {
            for (var i: int = 0; i < 8; i++) {
                var o: Object = {at: i, list: [i, i]};
                o = null;
            }
        }

        private function remaining(): Array {
            var counts: Object = {};
            for (var key: Object in watched) {
                var name: String = watched[key];
                counts[name] = (counts[name] || 0) + 1;
            }
            var names: Array = [];
            for (var n: String in counts) names.push(counts[n] > 1 ? n + " x" + counts[n] : n);
            names.sort();
            return names;
        }

        private function follow(e: Event): void {
            ++frames;
            scrub();
            System.gc();
            var left: Array = remaining();
            if (left.length == KEPT || frames == 20) {
                removeEventListener(Event.ENTER_FRAME, follow);
                trace("left after collecting: " + left.join(", "));
                Listening.heard = 0;
                stage.dispatchEvent(new Event("ping"));
                trace("the stage listener heard: " + Listening.heard);
                trace("focus still on: " + TextField(stage.focus).text);
                trace("children on the root: " + numChildren);
            }
        }
    }
}

import vantel.display.Sprite;
import vantel.events.Event;

class Listening extends Sprite {
    public static var heard: int = 0;
    public function hear(e: Event): void {
        ++heard;
    }
}

class Lone extends Sprite {
    public var marker: int = 7;
}
