package {
    import vantel.events.Event;
    import vantel.events.EventDispatcher;
    import vantel.system.IME;
    import vantel.system.IMEConversionMode;
    import vantel.system.System;
    import vantel.system.zscommand;
    import vantel.utils.getQualifiedClassName;

    public class SystemCases {
        static function errorOf(f: Function): String {
            try {
                f();
            } catch (e: Error) {
                return getQualifiedClassName(e) + " " + e.errorID;
            }
            return "none";
        }

        public static function main(): void {
            var ime: IME = System.ime;
            trace("ime", ime != null, ime === System.ime, ime is IME);
            ime.addEventListener("imeComposition", function (e: Event): void {
                trace("ime heard", e.type, e.target === ime);
            });
            trace("ime dispatcher", ime is EventDispatcher, ime.willTrigger("imeComposition"),
                  ime.dispatchEvent(new Event("imeComposition")));
            IME.enabled = true;
            IME.conversionMode = IMEConversionMode.JAPANESE_HIRAGANA;
            trace("enabled", IME.enabled, "supported", IME.isSupported, "mode", IME.conversionMode);
            IME.setCompositionString("x");
            IME.doConversion();
            IME.compositionSelectionChanged(0, 1);
            IME.compositionAbandoned();
            trace(IMEConversionMode.ALPHANUMERIC_FULL, IMEConversionMode.ALPHANUMERIC_HALF,
                  IMEConversionMode.CHINESE, IMEConversionMode.JAPANESE_KATAKANA_FULL,
                  IMEConversionMode.JAPANESE_KATAKANA_HALF, IMEConversionMode.KOREAN, IMEConversionMode.UNKNOWN);

            var total: Number = System.totalMemoryNumber;
            trace("memory", total > 0, total % 4096, System.totalMemory == uint(System.totalMemoryNumber),
                  System.freeMemory >= 0, System.freeMemory % 4096, System.privateMemory > 0);
            trace("cpu", System.processCPUUsage);
            trace("version", System.vmVersion);

            trace("codePage", System.useCodePage);
            System.useCodePage = true;
            trace("codePage", System.useCodePage);
            System.useCodePage = false;
            trace("codePage", System.useCodePage);

            System.disposeXML(null);
            var x: XML = <a><b c="1"><d/></b><e/></a>;
            var b: XML = x.b[0];
            System.disposeXML(x);
            trace("disposed", x.children().length(), b.parent() == null, b.children().length());

            // Remote content: no collection request, no pause without a
            // debugger, no exit without the variable.
            System.gc();
            System.pauseForGCIfCollectionImminent();
            System.pauseForGCIfCollectionImminent(NaN);
            System.pause();
            System.resume();
            trace("exit", errorOf(function (): void { System.exit(3); }));
            trace("clipboard", errorOf(function (): void { System.setClipboard(null); }),
                  errorOf(function (): void { System.setClipboard("text"); }));

            trace("zscommand", errorOf(function (): void { zscommand("quit"); }),
                  errorOf(function (): void { zscommand("fullscreen", "true"); }),
                  errorOf(function (): void { zscommand("exec", "/bin/sh -c true"); }),
                  errorOf(function (): void { zscommand("Quit"); }),
                  errorOf(function (): void { zscommand(null); }));
        }
    }
}
