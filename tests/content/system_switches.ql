// The System figures and switches from content, and the inert IME: one IME
// object however often it is asked for, totalMemory the uint of the full
// figure, the code-page switch kept, disposeXML of null harmless, exit
// refused (2018) without the variable that allows it while the content
// goes on, and an IME that stays disabled.
package {
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.system.IME;
    import vantel.system.System;

    public class Main extends Sprite {
        private var frame: int = 0;

        public function Main() {
            var ime: IME = System.ime;
            trace("System.ime twice one object: " + (ime === System.ime) + ", not null " + (ime != null));
            trace("totalMemory is uint(totalMemoryNumber): " +
                  (System.totalMemory == uint(System.totalMemoryNumber)) + ", above 0: " +
                  (System.totalMemoryNumber > 0));
            var was: Boolean = System.useCodePage;
            System.useCodePage = true;
            var on: Boolean = System.useCodePage;
            System.useCodePage = false;
            trace("useCodePage " + was + " -> " + on + " -> " + System.useCodePage);
            System.disposeXML(null);
            trace("disposeXML(null) raised nothing");
            trace("IME.isSupported " + IME.isSupported + ", enabled " + IME.enabled);
            IME.enabled = true;
            trace("IME.enabled after setting it: " + IME.enabled);
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onFrame(e: Event): void {
            frame++;
            if (frame == 1) {
                try {
                    System.exit(3);
                    trace("exit returned");
                } catch (error: Error) {
                    trace("exit(3): " + error.errorID);
                }
            } else {
                trace("frame " + frame + " after the refused exit");
            }
        }
    }
}
