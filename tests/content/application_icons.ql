// The icon classes on a device that shows no icon: the abstract base
// refuses its members, the dock icon has no bitmaps and no size and does
// not bounce, a tray icon keeps its tooltip and not its menu, a window
// icon keeps its bitmaps.
package {
    import vantel.desktop.DockIcon;
    import vantel.desktop.InteractiveIcon;
    import vantel.desktop.NativeWindowIcon;
    import vantel.desktop.SystemTrayIcon;
    import vantel.display.NativeMenu;
    import vantel.display.Sprite;
    import vantel.utils.getQualifiedClassName;

    public class Main extends Sprite {
        public function Main() {
            var base: InteractiveIcon = new InteractiveIcon();
            attempt("InteractiveIcon width", function (): * { return base.width; });
            attempt("InteractiveIcon height", function (): * { return base.height; });
            attempt("InteractiveIcon bitmaps", function (): * { return base.bitmaps; });
            attempt("InteractiveIcon set bitmaps", function (): * { base.bitmaps = []; return "set"; });
            trace("MAX_TIP_LENGTH " + SystemTrayIcon.MAX_TIP_LENGTH);

            var dock: DockIcon = new DockIcon();
            dock.bitmaps = [1, 2];
            trace("dock: bitmaps length " + dock.bitmaps.length + ", a new array each time " +
                  (dock.bitmaps !== dock.bitmaps) + ", width " + dock.width + ", height " + dock.height);
            dock.menu = new NativeMenu();
            attempt("dock bounce", function (): * { dock.bounce(); dock.bounce("critical"); dock.bounce(null); return "nothing"; });
            trace("dock menu " + dock.menu);

            var tray: SystemTrayIcon = new SystemTrayIcon();
            tray.bitmaps = null;
            tray.tooltip = "Tiles";
            tray.menu = new NativeMenu();
            trace("tray: tooltip " + tray.tooltip + ", menu " + tray.menu + ", bitmaps length " + tray.bitmaps.length +
                  ", width " + tray.width);

            var window: NativeWindowIcon = new NativeWindowIcon();
            var given: Array = ["a"];
            window.bitmaps = given;
            trace("window: bitmaps kept " + (window.bitmaps === given) + ", width " + window.width + ", height " +
                  window.height + ", an InteractiveIcon " + (window is InteractiveIcon));
        }

        private static function attempt(what: String, body: Function): void {
            try {
                trace(what + ": " + body());
            } catch (e: Error) {
                trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID);
            }
        }
    }
}
