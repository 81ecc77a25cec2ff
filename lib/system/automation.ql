// Test automation: the mouse and keyboard actions handed to an action
// generator, and the capture of the stage. Nothing on this device consumes
// the actions or captures the stage: the natives are empty.
package vantel.automation {
    public class AutomationAction {
        private var _type: String;

        public function AutomationAction() {
            _type = "";
            super();
        }

        public function get type(): String {
            return _type;
        }
        public function set type(value: String): void {
            _type = value;
        }
    }

    public class MouseAutomationAction extends AutomationAction {
        public static const MOUSE_DOWN: String = "mouseDown";
        public static const MOUSE_MOVE: String = "mouseMove";
        public static const MOUSE_UP: String = "mouseUp";
        public static const MOUSE_WHEEL: String = "mouseWheel";
        public static const MIDDLE_MOUSE_DOWN: String = "middleMouseDown";
        public static const MIDDLE_MOUSE_UP: String = "middleMouseUp";
        public static const RIGHT_MOUSE_DOWN: String = "rightMouseDown";
        public static const RIGHT_MOUSE_UP: String = "rightMouseUp";

        private var _stageX: Number = 0;
        private var _stageY: Number = 0;
        private var _delta: int = 0;

        public function MouseAutomationAction(type: String, stageX: Number = 0, stageY: Number = 0, delta: int = 0) {
            super();
            this.type = type;
            _stageX = stageX;
            _stageY = stageY;
            _delta = delta;
        }

        public function get stageX(): Number {
            return _stageX;
        }
        public function set stageX(value: Number): void {
            _stageX = value;
        }
        public function get stageY(): Number {
            return _stageY;
        }
        public function set stageY(value: Number): void {
            _stageY = value;
        }
        public function get delta(): int {
            return _delta;
        }
        public function set delta(value: int): void {
            _delta = value;
        }
    }

    public class KeyboardAutomationAction extends AutomationAction {
        public static const KEY_DOWN: String = "keyDown";
        public static const KEY_UP: String = "keyUp";

        private var _keyCode: uint = 0;

        public function KeyboardAutomationAction(type: String, keyCode: uint = 0) {
            super();
            this.type = type;
            _keyCode = keyCode;
        }

        public function get keyCode(): uint {
            return _keyCode;
        }
        public function set keyCode(value: uint): void {
            _keyCode = value;
        }
    }

    // Hands actions to the device's generator, which this device has not:
    // generateActions does nothing unless a subclass replaces it.
    [native(cls="ActionGeneratorClass", instance="ActionGeneratorObject", gc="exact", methods="auto")]
    public class ActionGenerator {
        public function ActionGenerator() {}

        public function generateAction(action: AutomationAction): void {
            generateActions(new Array(action));
        }
        public native function generateActions(a: Array): void;
    }
}

package vantel.automation {
    import vantel.display.BitmapData;
    import vantel.events.EventDispatcher;
    import vantel.geom.Rectangle;

    // Capture of the stage: never taken here, so no "capture" event follows
    // a request and the settings read null.
    [native(cls="StageCaptureClass", instance="StageCaptureObject", gc="exact", methods="auto")]
    public class StageCapture extends EventDispatcher {
        public static const CURRENT: String = "current";
        public static const NEXT: String = "next";
        public static const MULTIPLE: String = "multiple";
        public static const RASTER: String = "raster";
        public static const STAGE: String = "stage";
        public static const SCREEN: String = "screen";

        public function StageCapture() {
            super();
        }

        public native function capture(type: String): void;
        public native function cancel(): void;
        public native function captureBitmapData(): BitmapData;
        public native function get fileNameBase(): String;
        public native function set fileNameBase(value: String): void;
        public native function get clipRect(): Rectangle;
        public native function set clipRect(value: Rectangle): void;
        public native function get captureSource(): String;
        public native function set captureSource(value: String): void;
    }
}
