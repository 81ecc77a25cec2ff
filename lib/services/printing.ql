// Printing, which this device does not offer: the paper sizes, methods and
// orientations, the options of a page and of the print dialog, and the
// print job, whose members answer fixed values, keep three texts, or raise
// the errors of a print operation that failed.
package vantel.printing {
    public final class PaperSize {
        public static const LETTER: String = "letter";
        public static const LEGAL: String = "legal";
        public static const EXECUTIVE: String = "executive";
        public static const STATEMENT: String = "statement";
        public static const FOLIO: String = "folio";
        public static const ENV_10: String = "env_10";
        public static const ENV_MONARCH: String = "env_monarch";
        public static const A4: String = "a4";
        public static const A5: String = "a5";
        public static const A6: String = "a6";
        public static const ENV_B5: String = "env_b5";
        public static const JIS_B5: String = "jis_b5";
        public static const ENV_DL: String = "env_dl";
        public static const ENV_C5: String = "env_c5";
        public static const CHOUKEI3GOU: String = "choukei3gou";
        public static const CHOUKEI4GOU: String = "choukei4gou";
        public static const ENV_PERSONAL: String = "env_personal";

        public function PaperSize() {}
    }

    public final class PrintMethod {
        public static const AUTO: String = "auto";
        public static const VECTOR: String = "vector";
        public static const BITMAP: String = "bitmap";

        public function PrintMethod() {}
    }

    public final class PrintJobOrientation {
        public static const LANDSCAPE: String = "landscape";
        public static const PORTRAIT: String = "portrait";

        public function PrintJobOrientation() {}
    }

    public class PrintJobOptions {
        public var printAsBitmap: Boolean;
        private var _printMethod: String;
        public var pixelsPerInch: Number;

        public function PrintJobOptions(printAsBitmap: Boolean = false) {
            pixelsPerInch = NaN;
            this.printAsBitmap = printAsBitmap;
        }

        public function get printMethod(): String {
            return _printMethod;
        }
        // The value is kept before it is checked: a refused name stays and
        // reads back.
        public function set printMethod(value: String): void {
            _printMethod = value;
            if (value != PrintMethod.AUTO && value != PrintMethod.BITMAP && value != PrintMethod.VECTOR)
                Error.throwError(ArgumentError, 2008, "printMethod");
        }
    }

    public final class PrintUIOptions {
        public var minPage: uint = 0;
        public var maxPage: uint = 0;
        public var disablePageRange: Boolean = false;

        public function PrintUIOptions() {}
    }
}

package vantel.printing {
    import vantel.display.Sprite;
    import vantel.errors.IOError;
    import vantel.errors.IllegalOperationError;
    import vantel.events.EventDispatcher;
    import vantel.geom.Rectangle;

    // A print job that never starts: its dimensions read 0, its area null,
    // the orientation, printer and job name are a table of texts the
    // setters fill unchecked, and every printing step raises its error
    // before it touches anything.
    public class PrintJob extends EventDispatcher {
        private var stubProperties: Object;

        public function PrintJob() {
            stubProperties = null;
            super();
            initStubProperties();
        }

        public static function get isSupported(): Boolean {
            return false;
        }
        public static function get supportsPageSetupDialog(): Boolean {
            return false;
        }
        public static function get active(): Boolean {
            return false;
        }
        public static function get printers(): Vector.<String> {
            return null;
        }

        public function get paperWidth(): int {
            return 0;
        }
        public function get paperHeight(): int {
            return 0;
        }
        public function get pageWidth(): int {
            return 0;
        }
        public function get pageHeight(): int {
            return 0;
        }
        public function get firstPage(): int {
            return 0;
        }
        public function get lastPage(): int {
            return 0;
        }
        public function get copies(): int {
            return 0;
        }
        public function set copies(value: int): void {}
        public function get maxPixelsPerInch(): Number {
            return 0;
        }
        public function get isColor(): Boolean {
            return false;
        }
        public function get paperArea(): Rectangle {
            return null;
        }
        public function get printableArea(): Rectangle {
            return null;
        }

        public function get orientation(): String {
            return stubText("orientation");
        }
        public function set orientation(value: String): void {
            setStubProperty("orientation", value);
        }
        public function get printer(): String {
            return stubText("printer");
        }
        public function set printer(value: String): void {
            setStubProperty("printer", value);
        }
        public function get jobName(): String {
            return stubText("jobName");
        }
        public function set jobName(value: String): void {
            setStubProperty("jobName", value);
        }

        public function selectPaperSize(paperSize: String): void {}
        public function terminate(): void {}

        public function showPageSetupDialog(): Boolean {
            Error.throwError(IllegalOperationError, 2037);
            return false;
        }
        public function start(): Boolean {
            Error.throwError(IOError, 2055);
            return false;
        }
        public function start2(uiOptions: PrintUIOptions = null, showPrintDialog: Boolean = true): Boolean {
            Error.throwError(IOError, 2055);
            return false;
        }
        public function send(): void {
            Error.throwError(IOError, 2056);
        }
        public function addPage(sprite: Sprite, printArea: Rectangle = null, options: PrintJobOptions = null,
                                frameNum: int = 0): void {
            Error.throwError(IOError, 2057);
        }

        private function initStubProperties(): void {
            stubProperties = new Object();
            setStubProperty("orientation", null);
            setStubProperty("printer", null);
            setStubProperty("jobName", null);
        }
        private function setStubProperty(name: String, value: *): void {
            stubProperties[name] = value;
        }
        private function getStubProperty(name: String): * {
            return stubProperties[name];
        }
        // The entry as a String; null stays null.
        private function stubText(name: String): String {
            var value: * = getStubProperty(name);
            return value == null ? null : String(value);
        }
    }
}
