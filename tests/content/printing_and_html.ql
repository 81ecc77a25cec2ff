// Printing and HTML display, which this device does not offer: the option
// records hold their values (a refused print method stays stored), the
// print job answers fixed values and raises its errors, and the HTML
// loader is an empty sprite that never loads or dispatches anything.
package {
    import vantel.display.Sprite;
    import vantel.utils.getQualifiedClassName;
    import vantel.events.Event;
    import vantel.html.HTMLHistoryItem;
    import vantel.html.HTMLHost;
    import vantel.html.HTMLLoader;
    import vantel.html.HTMLPDFCapability;
    import vantel.html.HTMLQVFCapability;
    import vantel.html.HTMLWindowCreateOptions;
    import vantel.net.URLRequest;
    import vantel.printing.PaperSize;
    import vantel.printing.PrintJob;
    import vantel.printing.PrintJobOptions;
    import vantel.printing.PrintJobOrientation;
    import vantel.printing.PrintMethod;
    import vantel.printing.PrintUIOptions;

    public class Main extends Sprite {
        private var loader: HTMLLoader;
        private var frames: int = 0;
        private var loaderEvents: int = 0;

        public function Main() {
            var options: PrintJobOptions = new PrintJobOptions();
            trace("options: method " + options.printMethod + ", bitmap " + options.printAsBitmap + ", ppi " +
                  options.pixelsPerInch + "; with true " + new PrintJobOptions(true).printAsBitmap);
            options.printMethod = PrintMethod.VECTOR;
            trace("vector accepted: " + options.printMethod);
            attempt("printMethod VECTOR", function (): void { options.printMethod = "VECTOR"; });
            trace("read back: " + options.printMethod);
            attempt("printMethod null", function (): void { options.printMethod = null; });
            trace("read back: " + options.printMethod);
            trace("PaperSize.JIS_B5 " + PaperSize.JIS_B5 + ", A4 " + PaperSize.A4 + ", ENV_PERSONAL " +
                  PaperSize.ENV_PERSONAL + "; PrintMethod.BITMAP " + PrintMethod.BITMAP + ", AUTO " + PrintMethod.AUTO +
                  "; orientation " + PrintJobOrientation.LANDSCAPE + " " + PrintJobOrientation.PORTRAIT);
            var ui: PrintUIOptions = new PrintUIOptions();
            trace("ui options: " + ui.minPage + " " + ui.maxPage + " " + ui.disablePageRange);

            trace("PrintJob statics: " + PrintJob.isSupported + " " + PrintJob.supportsPageSetupDialog + " " +
                  PrintJob.active + " " + PrintJob.printers);
            var job: PrintJob = new PrintJob();
            trace("fresh job: " + job.orientation + " " + job.printer + " " + job.jobName + "; sizes " +
                  job.paperWidth + " " + job.paperHeight + " " + job.pageWidth + " " + job.pageHeight + " " +
                  job.firstPage + " " + job.lastPage + " " + job.maxPixelsPerInch + " " + job.isColor + " " +
                  job.paperArea + " " + job.printableArea);
            job.jobName = "Scores";
            job.orientation = "sideways";
            job.printer = "Desk";
            job.copies = 5;
            trace("after sets: " + job.jobName + " " + job.orientation + " " + job.printer + ", copies " + job.copies);
            attempt("start", function (): void { job.start(); });
            attempt("start2", function (): void { job.start2(new PrintUIOptions(), false); });
            attempt("send", function (): void { job.send(); });
            attempt("addPage(null)", function (): void { job.addPage(null); });
            attempt("showPageSetupDialog", function (): void { job.showPageSetupDialog(); });
            attempt("terminate", function (): void { job.terminate(); });
            attempt("selectPaperSize", function (): void { job.selectPaperSize(PaperSize.A5); });
            trace("job unchanged: " + job.jobName + ", copies " + job.copies);

            var window: HTMLWindowCreateOptions = new HTMLWindowCreateOptions();
            trace("window options: " + window.x + " " + window.y + " " + window.width + " " + window.height + " " +
                  window.menuBarVisible + " " + window.statusBarVisible + " " + window.toolBarVisible + " " +
                  window.locationBarVisible + " " + window.scrollBarsVisible + " " + window.resizable + " " +
                  window.fullscreen);
            var item: HTMLHistoryItem = new HTMLHistoryItem("http://a/", "http://b/", true, "Title");
            trace("history item: " + item.url + " " + item.originalUrl + " " + item.isPost + " " + item.title);
            trace("capabilities: " + HTMLPDFCapability.STATUS_OK + " " + HTMLPDFCapability.ERROR_CANNOT_LOAD_READER +
                  " " + HTMLQVFCapability.ERROR_INSTALLED_PLAYER_TOO_OLD);
            var host: HTMLHost = new HTMLHost(false);
            trace("host loader " + host.htmlLoader + ", rect " + host.windowRect);
            attempt("host notifications", function (): void {
                host.windowRect = null;
                host.windowFocus();
                host.windowBlur();
                host.updateLocation("http://a/");
                host.updateStatus("s");
                host.updateTitle("t");
                trace("createWindow " + host.createWindow(window));
                host.windowClose();
            });

            trace("HTMLLoader: supported " + HTMLLoader.isSupported + ", pdf " + HTMLLoader.pdfCapability + ", qvf " +
                  HTMLLoader.qvfCapability + ", root window " + HTMLLoader.createRootWindow(false, null, false, null));
            loader = new HTMLLoader();
            addChild(loader);
            loader.width = 300;
            trace("width after 300: " + loader.width);
            var child: Sprite = new Sprite();
            child.graphics.beginFill(0xff0000);
            child.graphics.drawRect(0, 0, 50, 40);
            loader.addChild(child);
            trace("with a child: " + loader.width + " x " + loader.height + ", children " + loader.numChildren);
            loader.userAgent = "agent";
            loader.manageCookies = true;
            loader.historyPosition = 4;
            trace("after sets: " + loader.userAgent + " " + loader.manageCookies + " " + loader.historyPosition + " " +
                  loader.loaded + " " + loader.location + " " + loader.window + " " + loader.getHistoryAt(0));
            for each (var type: String in [Event.COMPLETE, Event.OPEN, Event.HTML_RENDER, Event.HTML_DOM_INITIALIZE,
                                           Event.LOCATION_CHANGE, Event.HTML_BOUNDS_CHANGE, Event.SCROLL])
                loader.addEventListener(type, onLoaderEvent);
            loader.load(new URLRequest("http://example.invalid/page.html"));
            loader.loadString("<html><body>text</body></html>");
            trace("load and loadString returned");
            addEventListener(Event.ENTER_FRAME, onFrame);
        }

        private function onLoaderEvent(event: Event): void {
            ++loaderEvents;
            trace("loader event " + event.type);
        }

        private function onFrame(event: Event): void {
            if (++frames == 3)
                trace("after 3 frames: loader events " + loaderEvents);
        }

        private static function attempt(what: String, body: Function): void {
            try {
                body();
                trace(what + ": no error");
            } catch (e: Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID);
            }
        }
    }
}
