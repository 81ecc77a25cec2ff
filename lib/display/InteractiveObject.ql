package vantel.display {
    import vantel.events.Event;
    import vantel.events.MouseEvent;
    import vantel.geom.Rectangle;
    import vantel.net.URLRequest;
    import vantel.ui.ContextMenu;
    import vantel.ui.ContextMenuClipboardItems;

    // A display object the user interacts with. Only subclasses make
    // instances. Every interactive object may have a context menu, shown
    // when the user asks for one on it; a rich-text editor makes its own.
    [native(cls="InteractiveObjectClass", instance="InteractiveObject", gc="exact", methods="auto")]
    public class InteractiveObject extends DisplayObject {
        // The menu and the items of the default edit menu live in the native
        // record: subclasses' native records follow this class's.
        private native function get m_contextMenu(): NativeMenu;
        private native function set m_contextMenu(value: NativeMenu): void;
        private native function get _cutItem(): NativeMenuItem;
        private native function set _cutItem(value: NativeMenuItem): void;
        private native function get _copyItem(): NativeMenuItem;
        private native function set _copyItem(value: NativeMenuItem): void;
        private native function get _deleteItem(): NativeMenuItem;
        private native function set _deleteItem(value: NativeMenuItem): void;
        private native function get _pasteItem(): NativeMenuItem;
        private native function set _pasteItem(value: NativeMenuItem): void;
        private native function get _selectAllItem(): NativeMenuItem;
        private native function set _selectAllItem(value: NativeMenuItem): void;

        public function InteractiveObject() {
            super();
            // Containers listen once they are given a menu.
            if (!(this is DisplayObjectContainer)) listenForContextMenu();
        }

        public native function get mouseEnabled(): Boolean;
        public native function set mouseEnabled(value: Boolean): void;
        public native function get doubleClickEnabled(): Boolean;
        public native function set doubleClickEnabled(value: Boolean): void;
        public native function get tabEnabled(): Boolean;
        public native function set tabEnabled(value: Boolean): void;
        public native function get tabIndex(): int;
        public native function set tabIndex(value: int): void;
        public native function get focusRect(): Object;
        public native function set focusRect(value: Object): void;
        [Inspectable(environment="none")]
        public native function get accessibilityImplementation(): Object;
        [Inspectable(environment="none")]
        public native function set accessibilityImplementation(value: Object): void;
        [API("670")]
        public native function get softKeyboardInputAreaOfInterest(): Rectangle;
        [API("670")]
        public native function set softKeyboardInputAreaOfInterest(value: Rectangle): void;
        [API("670")]
        public native function get needsSoftKeyboard(): Boolean;
        [API("670")]
        public native function set needsSoftKeyboard(value: Boolean): void;
        [API("670")]
        public native function requestSoftKeyboard(): Boolean;

        public function get contextMenu(): NativeMenu {
            if (_isRichTextEditor() && m_contextMenu == null) {
                var menu: ContextMenu = new ContextMenu();
                if (menu.hasOwnProperty("clipboardItems")) {
                    m_contextMenu = menu;
                    var untypedMenu: Object = menu;
                    var untypedSelf: Object = this;
                    untypedMenu["clipboardItems"] = untypedSelf["clipboardItems"];
                    untypedMenu["clipboardMenu"] = true;
                    untypedSelf["configureClipboardItems"].call(this, untypedMenu["clipboardItems"]);
                } else {
                    m_contextMenu = _defaultVP9ContextMenu();
                }
            }
            return m_contextMenu;
        }

        public function set contextMenu(value: NativeMenu): void {
            listenForContextMenu();
            m_contextMenu = value;
        }

        public native function _getEditString(name: String): String;
        public native function _doCommand(name: String): void;

        // The default edit menu: cut, copy, paste, delete and select all,
        // each running its edit command when selected.
        public function _defaultVP9ContextMenu(): NativeMenu {
            var contextMenu: NativeMenu = new NativeMenu();
            var self: InteractiveObject = this;
            var add: Function = function(key: String, command: String, enabled: Boolean): NativeMenuItem {
                var item: NativeMenuItem = new NativeMenuItem(self._getEditString(key));
                contextMenu.addItem(item);
                item.addEventListener(Event.SELECT, function(e: Event): void {
                    self._doCommand(command);
                });
                item.enabled = enabled;
                return item;
            };
            _cutItem = add("EDIT__CUT", "cut", _textCanCut());
            _copyItem = add("EDIT__COPY", "copy", _textCanCopy());
            _pasteItem = add("EDIT__PASTE", "paste", _textCanPaste());
            _deleteItem = add("EDIT__DELETE", "clear", _textCanClear());
            _selectAllItem = add("EDIT__SELECT_ALL", "selectAll", true);
            return contextMenu;
        }

        public function onContextMenuEvent(event: MouseEvent): void {
            if (event.isDefaultPrevented()) return;
            var menu: NativeMenu = contextMenu;
            if (menu == null) return;
            _setContextMenuOwner();
            if (_isRichTextEditor()) {
                var untypedMenu: Object = m_contextMenu;
                if (untypedMenu.hasOwnProperty("clipboardItems")) {
                    if (untypedMenu["clipboardItems"] != null) {
                        var untypedSelf: Object = this;
                        untypedSelf["configureClipboardItems"].call(this, untypedMenu["clipboardItems"]);
                    }
                    var link: String = _getTextLinkAtMouse(event);
                    // The request class takes its URL once the network
                    // classes exist; it is reached only by text fields.
                    var requestClass: Class = URLRequest;
                    untypedMenu["link"] = link ? new requestClass(link) : null;
                } else if (_cutItem != null) {
                    _cutItem.enabled = _textCanCut();
                    _copyItem.enabled = _textCanCopy();
                    _pasteItem.enabled = _textCanPaste();
                    _deleteItem.enabled = _textCanClear();
                    _selectAllItem.enabled = true;
                }
            }
            menu.dispatchContextMenuSelect(event);
            menu.display(stage, event.stageX, event.stageY);
            event.stopPropagation();
        }

        public native function _setContextMenuOwner(): void;
        public native function _isRichTextEditor(): Boolean;
        public native function _getTextLinkAtMouse(event: MouseEvent): String;

        public function get clipboardItems(): ContextMenuClipboardItems {
            return new ContextMenuClipboardItems();
        }

        public function configureClipboardItems(items: ContextMenuClipboardItems): * {
            items.cut = _textCanCut();
            items.copy = _textCanCopy();
            items.paste = _textCanPaste();
            items.clear = _textCanClear();
            items.selectAll = true;
            return undefined;
        }

        public native function _textCanCut(): Boolean;
        public native function _textCanCopy(): Boolean;
        public native function _textCanPaste(): Boolean;
        public native function _textCanClear(): Boolean;

        private function listenForContextMenu(): void {
            addEventListener(MouseEvent.CONTEXT_MENU, onContextMenuEvent, false, -1, true);
        }
    }
}
