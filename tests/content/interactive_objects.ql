// Interactive objects: tab order and its change events, the focus
// rectangle, the soft keyboard, the edit commands, and the context-menu
// listener rule and handler; the context menu classes answer fixed values.
package {
    import vantel.display.DisplayObjectContainer;
    import vantel.display.InteractiveObject;
    import vantel.display.NativeMenu;
    import vantel.display.NativeMenuItem;
    import vantel.display.SimpleButton;
    import vantel.display.Sprite;
    import vantel.events.Event;
    import vantel.events.MouseEvent;
    import vantel.ui.ContextMenu;
    import vantel.ui.ContextMenuBuiltInItems;
    import vantel.ui.ContextMenuClipboardItems;
    import vantel.ui.ContextMenuItem;

    public class Main extends Sprite {
        public function Main() {
            tabOrder();
            focusAndKeyboard();
            contextMenuListeners();
            contextMenuClasses();
        }

        private function attempt(label: String, f: Function): void {
            try {
                trace(label + ": " + f());
            } catch (e: Error) {
                trace(label + ": " + e.name + " " + e.errorID);
            }
        }

        private function tabOrder(): void {
            var s: Sprite = new Sprite();
            addChild(s);
            s.addEventListener("tabIndexChange", function(e: Event): void {
                trace("  " + e.type + " bubbles " + e.bubbles + ", index " + s.tabIndex);
            });
            s.addEventListener("tabEnabledChange", function(e: Event): void {
                trace("  " + e.type + ", tabEnabled " + s.tabEnabled);
            });
            trace("tabIndex " + s.tabIndex + ", set 3");
            s.tabIndex = 3;
            trace("set 3 again");
            s.tabIndex = 3;
            trace("set -1");
            s.tabIndex = -1;
            attempt("tabIndex -2", function(): * {
                s.tabIndex = -2;
                return s.tabIndex;
            });
            trace("tabEnabled " + s.tabEnabled + ", set to it");
            s.tabEnabled = s.tabEnabled;
            trace("set true");
            s.tabEnabled = true;
            trace("set true again");
            s.tabEnabled = true;
        }

        private function focusAndKeyboard(): void {
            var s: Sprite = new Sprite();
            addChild(s);
            trace("focusRect " + s.focusRect);
            s.focusRect = 1;
            trace("focusRect = 1 reads " + s.focusRect);
            s.focusRect = true;
            trace("focusRect = true reads " + s.focusRect);
            s.focusRect = "yes";
            trace("focusRect = yes reads " + s.focusRect);
            s.focusRect = null;
            trace("focusRect = null reads " + s.focusRect);
            trace("needsSoftKeyboard " + s.needsSoftKeyboard + ", requestSoftKeyboard " + s.requestSoftKeyboard());
            s.needsSoftKeyboard = true;
            trace("needsSoftKeyboard " + s.needsSoftKeyboard + ", requestSoftKeyboard " + s.requestSoftKeyboard() +
                  ", focus on it " + (stage.focus == s));
            var loose: Sprite = new Sprite();
            loose.needsSoftKeyboard = true;
            trace("off stage requestSoftKeyboard " + loose.requestSoftKeyboard());
            trace("area " + s.softKeyboardInputAreaOfInterest + ", accessibility " + s.accessibilityImplementation);
            var area: Object = new vantel.geom.Rectangle(1, 2, 3, 4);
            s.softKeyboardInputAreaOfInterest = area as vantel.geom.Rectangle;
            trace("area same " + (s.softKeyboardInputAreaOfInterest == area));
            for each (var command: String in ["cut", "copy", "paste", "clear", "selectAll", "delete", null])
                s._doCommand(command);
            trace("commands done");
            trace("edit strings " + [s._getEditString("EDIT__CUT"), s._getEditString("EDIT__COPY"),
                s._getEditString("EDIT__PASTE"), s._getEditString("EDIT__DELETE"),
                s._getEditString("EDIT__SELECT_ALL"), s._getEditString("EDIT__OTHER")].join("|"));
            trace("text queries " + [s._isRichTextEditor(), s._textCanCut(), s._textCanCopy(), s._textCanPaste(),
                s._textCanClear(), s._getTextLinkAtMouse(null)].join(" "));
        }

        private function contextMenuListeners(): void {
            var s: Sprite = new Sprite();
            trace("new Sprite listens " + s.hasEventListener("contextMenu") + ", contextMenu " + s.contextMenu);
            var menu: ContextMenu = new ContextMenu();
            s.contextMenu = menu;
            trace("after contextMenu set " + s.hasEventListener("contextMenu") + ", same menu " + (s.contextMenu == menu));
            var button: SimpleButton = new SimpleButton();
            trace("new SimpleButton listens " + button.hasEventListener("contextMenu"));
            var container: DisplayObjectContainer = new Sprite();
            addChild(container);
            container.addChild(s);
            container.addEventListener("contextMenu", function(e: MouseEvent): void {
                trace("  container heard contextMenu, prevented " + e.isDefaultPrevented());
            });
            // Prevented: the handler shows nothing and the event goes on.
            s.addEventListener("contextMenu", function(e: MouseEvent): void {
                e.preventDefault();
            }, false, 5);
            trace("prevented contextMenu");
            s.dispatchEvent(new MouseEvent("contextMenu", true, true));
            // Not prevented: the handler shows the menu and stops the event.
            var plain: Sprite = new Sprite();
            plain.contextMenu = new NativeMenu();
            container.addChild(plain);
            trace("contextMenu with a menu");
            plain.dispatchEvent(new MouseEvent("contextMenu", true, true));
            var bare: Sprite = new Sprite();
            container.addChild(bare);
            trace("contextMenu without a menu on a sprite");
            bare.dispatchEvent(new MouseEvent("contextMenu", true, true));
            trace("clipboardItems " + (s.clipboardItems is ContextMenuClipboardItems) + " " +
                (s.clipboardItems != s.clipboardItems));
            var items: ContextMenuClipboardItems = new ContextMenuClipboardItems();
            trace("configureClipboardItems " + s.configureClipboardItems(items) + ", selectAll " + items.selectAll);
            var edit: NativeMenu = s._defaultVP9ContextMenu();
            trace("default edit menu " + (edit is NativeMenu) + " items " + edit.numItems);
        }

        private function contextMenuClasses(): void {
            var menu: ContextMenu = new ContextMenu();
            trace("ContextMenu items " + menu.items + ", numItems " + menu.numItems + ", getItemIndex(null) " +
                menu.getItemIndex(null) + ", isSupported " + ContextMenu.isSupported);
            attempt("items.length", function(): * {
                return menu.items.length;
            });
            var item: ContextMenuItem = new ContextMenuItem("Cut");
            trace("addItemAt " + menu.addItemAt(item, 0) + ", item menu " + item.menu + ", contains " +
                menu.containsItem(item));
            trace("ContextMenuItem caption " + item.caption + ", visible " + item.visible + ", separatorBefore " +
                item.separatorBefore + ", label " + item.label);
            trace("item text " + item);
            var itemCopy: NativeMenuItem = item.clone();
            trace("item clone " + (itemCopy is ContextMenuItem) + " " + (itemCopy != item));
            var copy: NativeMenu = menu.clone();
            trace("menu clone " + (copy is ContextMenu) + " " + (copy != menu) + " " + copy.numItems);
            var builtIn: ContextMenuBuiltInItems = menu.builtInItems;
            builtIn.zoom = true;
            trace("zoom on the copy " + builtIn.zoom + ", fresh read " + menu.builtInItems.zoom + ", distinct " +
                (menu.builtInItems != menu.builtInItems));
            trace("clipboardItems distinct " + (menu.clipboardItems != menu.clipboardItems) + ", clone " +
                menu.clipboardItems.clone() + ", link " + menu.link + ", clipboardMenu " + menu.clipboardMenu);
            menu.hideBuiltInItems();
            trace("customItems " + menu.customItems + ", configureCustomItems " +
                menu.configureCustomItems([], true, true, null));
        }
    }
}
