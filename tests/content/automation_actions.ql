// The test-automation records and stage capture on a device without an
// automation driver: the actions hold what they are given, the generator
// hands a subclass one-element arrays, the capture event copies and prints
// its fields, and stage capture captures and dispatches nothing.
package {
    import vantel.automation.ActionGenerator;
    import vantel.automation.AutomationAction;

    // Records what generateAction hands on.
    public class RecordingGenerator extends ActionGenerator {
        public var handed: Array = [];
        override public function generateActions(a: Array): void {
            handed.push(a);
        }
    }
}

package {
    import vantel.automation.ActionGenerator;
    import vantel.automation.AutomationAction;
    import vantel.automation.KeyboardAutomationAction;
    import vantel.automation.MouseAutomationAction;
    import vantel.automation.StageCapture;
    import vantel.automation.StageCaptureEvent;
    import vantel.display.Sprite;
    import vantel.events.Event;

    public class Main extends Sprite {
        private var capture: StageCapture;
        private var frames: int = 0;
        private var captureEvents: int = 0;

        public function Main() {
            var plain: AutomationAction = new AutomationAction();
            trace("plain type \"" + plain.type + "\" null " + (plain.type === null));
            var mouse: MouseAutomationAction = new MouseAutomationAction(MouseAutomationAction.MOUSE_WHEEL);
            trace("mouse: " + mouse.type + " " + mouse.stageX + " " + mouse.stageY + " " + mouse.delta);
            var moved: MouseAutomationAction = new MouseAutomationAction(MouseAutomationAction.RIGHT_MOUSE_UP, 1.5, -2, 3);
            moved.delta = -7;
            trace("moved: " + moved.type + " " + moved.stageX + " " + moved.stageY + " " + moved.delta);
            var key: KeyboardAutomationAction = new KeyboardAutomationAction(KeyboardAutomationAction.KEY_UP, 65);
            trace("key: " + key.type + " " + key.keyCode + " " + new KeyboardAutomationAction("keyDown").keyCode);

            new ActionGenerator().generateAction(mouse);
            var recording: RecordingGenerator = new RecordingGenerator();
            recording.generateAction(null);
            recording.generateAction(key);
            trace("handed " + recording.handed.length + ": lengths " + recording.handed[0].length + " " +
                  recording.handed[1].length + ", first holds null " + (recording.handed[0][0] === null) +
                  ", second the key " + (recording.handed[1][0] === key));

            var event: StageCaptureEvent = new StageCaptureEvent(StageCaptureEvent.CAPTURE, true, false, "file:///c.png", 77);
            var copy: StageCaptureEvent = StageCaptureEvent(event.clone());
            trace("clone: " + copy.type + " " + copy.bubbles + " " + copy.cancelable + " " + copy.url + " " +
                  copy.checksum + " same " + (copy === event));
            trace(copy.toString());
            var bare: StageCaptureEvent = new StageCaptureEvent("capture");
            trace("defaults: \"" + bare.url + "\" " + bare.checksum);

            capture = new StageCapture();
            capture.addEventListener(StageCaptureEvent.CAPTURE, onCapture);
            capture.fileNameBase = "shot";
            capture.captureSource = StageCapture.STAGE;
            capture.clipRect = null;
            capture.capture(StageCapture.CURRENT);
            capture.capture(StageCapture.NEXT);
            capture.cancel();
            trace("capture: bitmap " + capture.captureBitmapData() + ", fileNameBase " + capture.fileNameBase +
                  ", clipRect " + capture.clipRect + ", captureSource " + capture.captureSource);
            trace("constants: " + StageCapture.MULTIPLE + " " + StageCapture.RASTER + " " + StageCapture.SCREEN + " " +
                  MouseAutomationAction.MIDDLE_MOUSE_DOWN);
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onCapture(event: Event): void {
            ++captureEvents;
        }

        private function onFrame(event: Event): void {
            if (++frames == 3)
                trace("after 3 frames: capture events " + captureEvents);
        }
    }
}
