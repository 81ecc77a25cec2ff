package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;
    import vantel.events.KeyboardEvent;
    import vantel.events.MouseEvent;

    // Mouse and keyboard events: defaults, copies, printed forms and the
    // stage position of a target that is no interactive object.
    public class InputEventCases {
        // The runner's check of the update-after-event request.
        public static function requestUpdate(): void {
            new KeyboardEvent("keyDown").updateAfterEvent();
        }

        public static function main(): void {
            var m: MouseEvent = new MouseEvent(MouseEvent.CLICK);
            trace(m.bubbles, m.cancelable, m.localX, m.localY, m.stageX, m.stageY, m.relatedObject, m.delta, m.clickCount);
            trace(m);
            var placed: MouseEvent = new MouseEvent("mouseDown", true, false, 10.07, 3, null, true, false, true, true, -3, false, true, 2);
            placed.movementX = 4;
            placed.isRelatedObjectInaccessible = true;
            trace("no target:", placed.stageX, placed.stageY);
            var d: EventDispatcher = new EventDispatcher();
            d.addEventListener("mouseDown", function (e: MouseEvent): void {
                trace("plain target:", e.stageX, e.stageY, e.localX, e.ctrlKey, e.shiftKey, e.buttonDown, e.controlKey);
            });
            d.dispatchEvent(placed);
            var c: MouseEvent = MouseEvent(placed.clone());
            trace("clone:", c.localX, c.delta, c.clickCount, c.movementX, c.isRelatedObjectInaccessible, c.target);
            trace(MouseEvent.RELEASE_OUTSIDE, MouseEvent.MIDDLE_MOUSE_DOWN, MouseEvent.CONTEXT_MENU);

            var k: KeyboardEvent = new KeyboardEvent(KeyboardEvent.KEY_DOWN);
            trace(k);
            var full: KeyboardEvent = new KeyboardEvent("keyUp", true, false, 65, 66, 1, true, false, true, false, true);
            trace(full.clone());
            trace(new LoudKeys("keyDown", 7).keyCode);
        }
    }
}

import vantel.events.KeyboardEvent;

class LoudKeys extends KeyboardEvent {
    public function LoudKeys(type: String, keyCode: uint) {
        super(type, true, false, 0, keyCode);
    }
    override public function set keyCode(value: uint): void {
        super.keyCode = value * 10;
    }
}
