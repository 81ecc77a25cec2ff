// Native menus, windows and screens, for application content (--sandbox
// application, which holds the screen privilege): the menus and windows are
// inert here (fixed answers, nothing kept), window options check their
// names, and screens come from the device's screen list, which is the view.
package {
    import vantel.display.NativeMenu;
    import vantel.display.NativeMenuItem;
    import vantel.display.NativeWindow;
    import vantel.display.NativeWindowDisplayState;
    import vantel.display.NativeWindowInitOptions;
    import vantel.display.NativeWindowRenderMode;
    import vantel.display.NativeWindowResize;
    import vantel.display.NativeWindowSystemChrome;
    import vantel.display.NativeWindowType;
    import vantel.display.Screen;
    import vantel.display.Sprite;
    import vantel.geom.Rectangle;

    public class Main extends Sprite {
        public function Main() {
            menus();
            screens();
            windowOptions();
            windows();
        }

        private function attempt(label: String, f: Function): void {
            try {
                trace(label + ": " + f());
            } catch (e: Error) {
                trace(label + ": " + e.name + " " + e.errorID);
            }
        }

        private function menus(): void {
            var item: NativeMenuItem = new NativeMenuItem("File", true);
            trace("item label " + item.label + ", separator " + item.isSeparator);
            var menu: NativeMenu = new NativeMenu();
            trace("addItem " + menu.addItem(item) + ", numItems " + menu.numItems + ", contains " +
                menu.containsItem(item) + ", item menu " + item.menu);
            trace("addItemAt " + menu.addItemAt(item, 0) + ", getItemAt " + menu.getItemAt(0) + ", items " + menu.items);
            item.mnemonicIndex = 3;
            item.label = "Open";
            item.checked = true;
            menu.items = [item];
            trace("getItemIndex " + menu.getItemIndex(item) + ", mnemonicIndex " + item.mnemonicIndex + ", label " +
                item.label + ", checked " + item.checked + ", items " + menu.items);
            var other: NativeMenuItem = new NativeMenuItem("Save");
            trace(item.toString());
            trace("same text " + (item.toString() == other.toString()) + ", String() " + String(other));
            var selected: * = menu.dispatchContextMenuSelect(null);
            trace("dispatchContextMenuSelect " + (selected === undefined) + " " + typeof selected);
            var copy: NativeMenu = menu.clone();
            trace("clone " + (copy is NativeMenu) + " " + (copy != menu) + ", numItems " + copy.numItems);
            var itemCopy: NativeMenuItem = item.clone();
            trace("item clone " + (itemCopy != item) + ", label " + itemCopy.label);
            trace("isSupported " + NativeMenu.isSupported + ", key equivalents " +
                menu.willPerformKeyEquivalent(null) + " " + item.willPerformKeyEquivalent(null));
            trace("submenu " + menu.addSubmenu(new NativeMenu(), "More") + ", removeItemAt " + menu.removeItemAt(0));
        }

        private function screens(): void {
            var main1: Screen = Screen.mainScreen;
            var main2: Screen = Screen.mainScreen;
            trace("two mainScreen reads distinct " + (main1 != main2));
            trace("bounds same " + (main1.bounds == main1.bounds) + ", visibleBounds same " +
                (main1.visibleBounds == main1.visibleBounds) + ", across screens " + (main1.bounds == main2.bounds));
            trace("bounds " + main1.bounds + ", visibleBounds " + main1.visibleBounds + ", colorDepth " +
                main1.colorDepth);
            var all: Array = Screen.screens;
            trace("screens " + all.length + " " + (all[0] is Screen) + " " + (all != Screen.screens) + " " +
                (all[0] != main1));
            trace("for (10, 10, 5, 5) " + Screen.getScreensForRectangle(new Rectangle(10, 10, 5, 5)).length);
            trace("for (400, 0, 10, 10) " + Screen.getScreensForRectangle(new Rectangle(400, 0, 10, 10)).length);
            // x 319.5 rounds to 320 (halves to even): beside the screen.
            trace("for (319.5, 0, 1, 1) " + Screen.getScreensForRectangle(new Rectangle(319.5, 0, 1, 1)).length);
            trace("for (318.5, 0, 1, 1) " + Screen.getScreensForRectangle(new Rectangle(318.5, 0, 1, 1)).length);
            attempt("getScreensForRectangle(null)", function(): * {
                return Screen.getScreensForRectangle(null);
            });
            attempt("new Screen()", function(): * {
                return new Screen();
            });
        }

        private function windowOptions(): void {
            var o: NativeWindowInitOptions = new NativeWindowInitOptions();
            trace("options " + [o.systemChrome, o.transparent, o.resizable, o.maximizable, o.minimizable, o.type,
                o.renderMode].join(" ") + ", owner " + o.owner);
            attempt("systemChrome fancy", function(): * {
                o.systemChrome = "fancy";
                return o.systemChrome;
            });
            trace("systemChrome kept " + o.systemChrome);
            o.systemChrome = NativeWindowSystemChrome.NONE;
            trace("systemChrome NONE " + o.systemChrome);
            attempt("systemChrome null", function(): * {
                o.systemChrome = null;
                return o.systemChrome;
            });
            attempt("type modal", function(): * {
                o.type = "modal";
                return o.type;
            });
            attempt("type Normal", function(): * {
                o.type = "Normal";
                return o.type;
            });
            attempt("renderMode direct", function(): * {
                o.renderMode = NativeWindowRenderMode.DIRECT;
                return o.renderMode;
            });
            attempt("renderMode fast", function(): * {
                o.renderMode = "fast";
                return o.renderMode;
            });
            o.transparent = true;
            o.resizable = false;
            trace("flags " + o.transparent + " " + o.resizable);
        }

        private function windows(): void {
            trace("NONE \"" + NativeWindowResize.NONE + "\" " + (NativeWindowResize.NONE === "") + ", BOTTOM_RIGHT " +
                NativeWindowResize.BOTTOM_RIGHT);
            trace("constants " + [NativeWindowRenderMode.AUTO, NativeWindowRenderMode.CPU, NativeWindowRenderMode.GPU,
                NativeWindowType.NORMAL, NativeWindowType.LIGHTWEIGHT, NativeWindowType.UTILITY,
                NativeWindowSystemChrome.STANDARD, NativeWindowSystemChrome.ALTERNATE, NativeWindowDisplayState.NORMAL,
                NativeWindowDisplayState.MAXIMIZED, NativeWindowDisplayState.MINIMIZED].join(" "));
            var w: NativeWindow = new NativeWindow(new NativeWindowInitOptions());
            trace("window stage " + w.stage + ", closed " + w.closed + ", visible " + w.visible + ", width " + w.width);
            w.width = 100;
            w.visible = true;
            w.title = "T";
            trace("after sets width " + w.width + ", visible " + w.visible + ", title " + w.title);
            trace("startResize " + w.startResize() + " " + w.startResize(NativeWindowResize.TOP) + ", startMove " +
                w.startMove() + ", orderToFront " + w.orderToFront() + ", active " + w.active + ", menu " + w.menu);
            trace("isSupported " + NativeWindow.isSupported + ", supportsMenu " + NativeWindow.supportsMenu +
                ", systemMaxSize " + NativeWindow.systemMaxSize);
            // A stage exists, so a later window's _init does nothing, null
            // options included.
            attempt("new NativeWindow(null)", function(): * {
                return new NativeWindow(null).closed;
            });
        }
    }
}
